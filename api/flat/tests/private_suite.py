"""A suite folder of a test's own: the built libraries linked into its bin/
beside a configuration that keeps a working log, so that the test reads its
own log and no other test's settings."""
import os


def make(work, suite):
    """The library's path inside a new suite folder under `work`."""
    own = os.path.join(work, "suite")
    bin_dir = os.path.join(own, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    for name in os.listdir(os.path.join(suite, "bin")):
        if name.endswith(".so") and not os.path.lexists(os.path.join(bin_dir, name)):
            os.symlink(os.path.join(suite, "bin", name), os.path.join(bin_dir, name))
    if not os.path.lexists(os.path.join(own, "lang")):
        os.symlink(os.path.join(suite, "lang"), os.path.join(own, "lang"))
    with open(os.path.join(bin_dir, "Lumidesk.ini"), "w") as f:
        f.write(f"[General]\nPath={own}/\nWorkingLog=1\n")
    log = os.path.join(bin_dir, "Quillcore41sLog.txt")
    if os.path.exists(log):
        os.remove(log)
    return os.path.join(bin_dir, "Quillcore41s.so")
