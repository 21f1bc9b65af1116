#!/usr/bin/env python3
"""Writes the report control's declarations from its member, event and
enumeration tables: the class TQuilry (its members as Qt properties and
invokable methods in entry order, its events as signals, its enumerations),
the bodies that hand each member to the control's dispatcher, and the rows
of the table the dispatcher, the bus object and the tests read.

usage: gen_members.py <source folder> <output folder>
"""
import os
import sys

QT_TYPES = {'text': 'QString', 'boolean': 'bool', 'double': 'double', 'variant': 'QVariant',
            'void': 'void'}
TYPE_CODES = {'text': 'Text', 'boolean': 'Boolean', 'double': 'Double', 'variant': 'Variant',
              'void': 'Void', 'handle': 'Handle', 'length': 'Length', 'pixels': 'Pixels',
              'colour': 'Colour', 'integer': 'Integer'}


def qt_type(t):
    return QT_TYPES.get(t, 'int')


def type_code(t):
    return TYPE_CODES.get(t, 'Enum')


def read_rows(path):
    with open(path, encoding='utf-8') as f:
        return [line.rstrip('\n').split('\t') for line in f if line.strip() and not line.startswith('#')]


def parse_args(text):
    args = []
    for item in filter(None, text.split(',')):
        name, kind = item.split(':')
        args.append((name.lstrip('&'), kind, name.startswith('&')))
    return args


class Member:
    def __init__(self, row):
        (self.name, self.dispid, self.access, self.type, args, self.object, self.flag,
         number) = (row + [''] * 8)[:8]
        self.args = parse_args(args)
        self.number = number or '0'
        # A value handed back is the method's result.
        back = [a for a in self.args if a[2]]
        if back:
            self.args = [a for a in self.args if not a[2]]
            self.type = back[0][1]
        self.indexed = self.access != 'method' and bool(self.args)


def enum_type(t):
    return t if t.startswith('enum') else ''


def cxx_string(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main():
    src, out = sys.argv[1], sys.argv[2]
    members = [Member(r) for r in read_rows(os.path.join(src, 'members.tsv'))]
    events = read_rows(os.path.join(src, 'events.tsv'))
    enums = read_rows(os.path.join(src, 'enums.tsv'))
    os.makedirs(out, exist_ok=True)

    # ---- the class
    h = ['// Written by gen_members.py from members.tsv, events.tsv and enums.tsv.',
         '#pragma once', '', '#include <QString>', '#include <QVariant>', '',
         '#include "api/activex/member_table.h"', '#include "api/activex/ocx_ancestor.h"', '', 'namespace qy::ocx {', '',
         '// The report control: every member reads, writes or calls through the',
         '// dispatcher (Invoke), which runs it in the guard; events are signals.',
         'class TQuilry : public TOcxAncestor {', '  Q_OBJECT', ' public:']
    for name, values in enums:
        h.append('  enum %s {' % name)
        for item in values.split():
            n, v = item.split('=')
            h.append('    %s = %s,' % (n, v))
        h.append('  };')
        h.append('  Q_ENUM(%s)' % name)
    for m in members:
        if m.access == 'method' or m.indexed:
            continue
        t = qt_type(m.type)
        write = ' WRITE put_%s' % m.name if m.access == 'readwrite' else ''
        h.append('  Q_PROPERTY(%s %s READ %s%s)' % (t, m.name, m.name, write))
    h += ['', '  explicit TQuilry(QWidget* parent = nullptr);', '  ~TQuilry() override;', '',
          '  // Runs a member (its place in the table) in the guard: a failure sets',
          '  // the error object and gives an empty value.',
          '  QVariant Invoke(int member, TInvokeKind kind, const QVariantList& args);',
          '  // The error object of the last member: empty after a success.',
          '  const TErrorInfo& Error() const { return error_; }', '']
    body = []
    for i, m in enumerate(members):
        t = qt_type(m.type)
        params = ', '.join('%s %s' % (qt_type(k), n) for n, k, _ in m.args)
        names = ', '.join('QVariant::fromValue(%s)' % n for n, _, _ in m.args)
        if m.access == 'method':
            h.append('  Q_INVOKABLE %s %s(%s);' % (t, m.name, params))
            call = 'Invoke(%d, kCall, {%s})' % (i, names)
            ret = 'return %s.value<%s>();' % (call, t) if t != 'void' else call + ';'
            body += ['%s TQuilry::%s(%s) {' % (t, m.name, params), '  ' + ret, '}']
            continue
        if m.indexed:
            h.append('  Q_INVOKABLE %s get_%s(%s);' % (t, m.name, params))
            body += ['%s TQuilry::get_%s(%s) {' % (t, m.name, params),
                     '  return Invoke(%d, kRead, {%s}).value<%s>();' % (i, names, t), '}']
            if m.access == 'readwrite':
                h.append('  Q_INVOKABLE void put_%s(%s, %s Value);' % (m.name, params, t))
                body += ['void TQuilry::put_%s(%s, %s Value) {' % (m.name, params, t),
                         '  Invoke(%d, kWrite, {%s, QVariant::fromValue(Value)});' % (i, names),
                         '}']
            continue
        h.append('  %s %s();' % (t, m.name))
        body += ['%s TQuilry::%s() { return Invoke(%d, kRead, {}).value<%s>(); }'
                 % (t, m.name, i, t)]
        if m.access == 'readwrite':
            h.append('  void put_%s(%s Value);' % (m.name, t))
            body += ['void TQuilry::put_%s(%s Value) { Invoke(%d, kWrite, {QVariant::fromValue(Value)}); }'
                     % (m.name, t, i)]
    h += ['', ' signals:']
    for name, _, args in events:
        params = []
        for n, k, ref in parse_args(args):
            params.append('%s%s %s' % (qt_type(k), '&' if ref else '', n))
        h.append('  void %s(%s);' % (name, ', '.join(params)))
    h += ['', ' private:',
          '  QVariant Dispatch(const TMember& m, TInvokeKind kind, const QVariantList& args);',
          '  void HookEvents();', '  TErrorInfo error_;',
          '};', '', '}  // namespace qy::ocx', '']
    with open(os.path.join(out, 'quilry.h'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(h))

    cpp = ['// Written by gen_members.py from members.tsv.', '#include "api/activex/quilry.h"', '',
           'namespace qy::ocx {', ''] + body + ['', '}  // namespace qy::ocx', '']
    with open(os.path.join(out, 'quilry_members.cpp'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(cpp))

    # ---- the rows
    rows = ['// Written by gen_members.py: QY_MEMBER(name, dispatch id, access, type, enumeration,',
            '// arguments, object class, flag, numbered property), QY_EVENT(name, dispatch id,',
            '// arguments), QY_ENUM(name, members).']
    access = {'method': 'Method', 'read': 'Read', 'readwrite': 'ReadWrite'}
    for m in members:
        args = ','.join('%s:%s' % (n, k) for n, k, _ in m.args)
        rows.append('QY_MEMBER(%s, %s, %s, %s, %s, %s, %s, %s, %s)' % (
            cxx_string(m.name), m.dispid, access[m.access], type_code(m.type),
            cxx_string(enum_type(m.type)), cxx_string(args), cxx_string(m.object),
            m.flag.capitalize(), m.number))
    for name, dispid, args in events:
        rows.append('QY_EVENT(%s, %s, %s)' % (cxx_string(name), dispid, cxx_string(args)))
    for name, values in enums:
        rows.append('QY_ENUM(%s, %s)' % (cxx_string(name), cxx_string(values)))
    with open(os.path.join(out, 'member_rows.inc'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(rows) + '\n')


if __name__ == '__main__':
    main()
