#!/usr/bin/env python3
"""Runs a report to PDF through the report control, from another process, over
the session bus: asks the control's host for a control (the bus starts the
host), connects a sink object that hears the control's events, sets the
channel, its options and the report's parameters, runs the report, releases
the control.

  run_over_dbus.py REPORT.qnd OUT.pdf [NAME=VALUE]... [--host PATH]

Without a session bus the script starts one of its own (dbus-run-session).
The host is registered with the bus (a service file in the XDG data folder)
when it is not yet. The demo's reports read the "Demo" database that the
suite's demo program registers (lumidemo); the parameters Du and Au default
to 2024's first half."""
import os
import subprocess
import sys

try:
    import dbus
    import dbus.mainloop.glib
    import dbus.service
    from gi.repository import GLib
except ImportError:
    # The bus modules are the system's (python3-dbus, python3-gi): another
    # Python first on the path runs the system's instead.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_HOST = os.path.join(HERE, "..", "..", "..", "build", "suite", "bin", "quilryhost")
SERVICE = "org.lumidesk.Quillcore41"
FACTORY_PATH = "/org/lumidesk/Quillcore41"
FACTORY = SERVICE + ".Factory"
MEMBERS = SERVICE + ".Quilry"
CONTROL = SERVICE + ".Control"
EVENTS = SERVICE + ".QuilryEvents"
PROPERTIES = "org.freedesktop.DBus.Properties"
CH_PDF = 8


class Sink(dbus.service.Object):
    """The control's event sink: records each event with its arguments. The
    values a handler may change are handed back unchanged."""

    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.events = []

    def _note(self, name, *args):
        self.events.append((name,) + tuple(args))

    @dbus.service.method(EVENTS, in_signature="i")
    def OnBackground(self, block): self._note("OnBackground", block)

    @dbus.service.method(EVENTS, in_signature="i")
    def OnColHeader(self, block): self._note("OnColHeader", block)

    @dbus.service.method(EVENTS, in_signature="i")
    def OnDetail(self, block): self._note("OnDetail", block)

    @dbus.service.method(EVENTS, in_signature="iii")
    def OnDocumentClick(self, keys, x, y): self._note("OnDocumentClick", keys, x, y)

    @dbus.service.method(EVENTS, in_signature="")
    def OnEnd(self): self._note("OnEnd")

    @dbus.service.method(EVENTS, in_signature="i")
    def OnFirstPageBackground(self, block): self._note("OnFirstPageBackground", block)

    @dbus.service.method(EVENTS, in_signature="i")
    def OnFirstPageFooter(self, block): self._note("OnFirstPageFooter", block)

    @dbus.service.method(EVENTS, in_signature="i")
    def OnFirstPageHeader(self, block): self._note("OnFirstPageHeader", block)

    @dbus.service.method(EVENTS, in_signature="i")
    def OnGraphicBlock(self, block): self._note("OnGraphicBlock", block)

    @dbus.service.method(EVENTS, in_signature="ii")
    def OnGroupFooter(self, block, level): self._note("OnGroupFooter", block, level)

    @dbus.service.method(EVENTS, in_signature="ii")
    def OnGroupHeader(self, block, level): self._note("OnGroupHeader", block, level)

    @dbus.service.method(EVENTS, in_signature="iisssss", out_signature="isssss")
    def OnHyperlink(self, field, kind, link, connector, database, filter_, subtitle):
        self._note("OnHyperlink", field, kind, link)
        return kind, link, connector, database, filter_, subtitle

    @dbus.service.method(EVENTS, in_signature="")
    def OnOpen(self): self._note("OnOpen")

    @dbus.service.method(EVENTS, in_signature="i")
    def OnPageFooter(self, block): self._note("OnPageFooter", block)

    @dbus.service.method(EVENTS, in_signature="i")
    def OnPageHeader(self, block): self._note("OnPageHeader", block)

    @dbus.service.method(EVENTS, in_signature="i")
    def OnPageSkip(self, block): self._note("OnPageSkip", block)

    @dbus.service.method(EVENTS, in_signature="ib", out_signature="b")
    def OnPipeAction(self, action, success):
        self._note("OnPipeAction", action)
        return success

    @dbus.service.method(EVENTS, in_signature="iv", out_signature="v")
    def OnPipeRetrieve(self, index, value):
        self._note("OnPipeRetrieve", index)
        return value

    @dbus.service.method(EVENTS, in_signature="")
    def OnStart(self): self._note("OnStart")

    @dbus.service.method(EVENTS, in_signature="sb")
    def OnSubReport(self, name, first): self._note("OnSubReport", name, first)

    @dbus.service.method(EVENTS, in_signature="i")
    def OnUserBlock(self, block): self._note("OnUserBlock", block)


def ensure_service(host):
    """Registers the host with the bus unless a service file is there."""
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    if not os.path.exists(os.path.join(data, "dbus-1", "services", SERVICE + ".service")):
        subprocess.run([host, "--register"], check=True, capture_output=True)


def connect():
    """The session bus with a main loop that serves the sink."""
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    return dbus.SessionBus()


def new_control(bus):
    factory = bus.get_object(SERVICE, FACTORY_PATH)
    return bus.get_object(SERVICE, factory.CreateControl(dbus_interface=FACTORY))


def call_waiting(method, *args):
    """Calls a member that fires events: the loop runs meanwhile, so the sink
    answers the control's calls. Returns the reply, raises its error."""
    loop = GLib.MainLoop()
    outcome = {}

    def done(*reply):
        outcome["reply"] = reply
        loop.quit()

    def failed(error):
        outcome["error"] = error
        loop.quit()

    method(*args, reply_handler=done, error_handler=failed, timeout=300)
    loop.run()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["reply"]


def run_report(bus, control, report, pdf, params):
    """Runs `report` to `pdf` on `control`; returns the events the sink heard."""
    sink = Sink(bus, "/sink")
    control.ConnectSink(bus.get_unique_name(), "/sink", dbus_interface=CONTROL)
    props = dbus.Interface(control, PROPERTIES)
    members = dbus.Interface(control, MEMBERS)
    props.Set(MEMBERS, "Channel", dbus.Int32(CH_PDF))
    props.Set(MEMBERS, "WantPrintDialog", False)
    props.Set(MEMBERS, "ChannelParams", "EmbedFonts=1\r\nFileName=" + os.path.abspath(pdf) + "\r\n")
    props.Set(MEMBERS, "ReportName", os.path.abspath(report))
    for name, value in params.items():
        members.put_AsString(members.ParamByName(name), value)
    call_waiting(members.Run)
    sink.remove_from_connection()
    return sink.events


def main(argv):
    host = DEFAULT_HOST
    if "--host" in argv:
        at = argv.index("--host")
        host = argv[at + 1]
        del argv[at:at + 2]
    if len(argv) < 3:
        print(__doc__)
        return 2
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        return subprocess.call(["dbus-run-session", "--", sys.executable] + argv + ["--host", host])
    ensure_service(os.path.abspath(host))
    params = {"Du": "01/01/2024", "Au": "30/06/2024"}
    params.update(arg.split("=", 1) for arg in argv[3:])
    os.makedirs(os.path.dirname(os.path.abspath(argv[2])), exist_ok=True)
    bus = connect()
    control = new_control(bus)
    try:
        events = run_report(bus, control, argv[1], argv[2], params)
    finally:
        control.Release(dbus_interface=CONTROL)
    details = sum(1 for e in events if e[0] == "OnDetail")
    print(f"{argv[2]}: {len(events)} events, {details} details")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
