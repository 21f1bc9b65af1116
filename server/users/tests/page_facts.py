#!/usr/bin/env python3
"""Prints what a browser would make of an HTML page, one fact a line:

  error   <what>                        a tag closed out of order or left open
  cell    <text>                        the text of a table cell, entities decoded
  link    <address> [<name>=<value>]... a link, its query decoded
  form    <method> <action> [<name>=<value>]...   a form and its hidden fields
  input   <type> <name> <value>         a visible input of a form

Fields are separated by tabs. Usage: page_facts.py <file.html>
"""
import html.parser
import sys
import urllib.parse

VOID = {'img', 'input', 'meta', 'br', 'hr', 'link'}


class Facts(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.out, self.cell, self.form = [], [], None, None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag not in VOID:
            self.open.append(tag)
        if tag in ('td', 'th'):
            self.cell = ''
        elif tag == 'a':
            address, _, query = a.get('href', '').partition('?')
            pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
            self.out.append(['link', address] + [f'{k}={v}' for k, v in pairs])
        elif tag == 'form':
            self.form = ['form', a.get('method', 'get').lower(), a.get('action', '')]
        elif tag == 'input' and a.get('type') == 'hidden' and self.form is not None:
            self.form.append(f"{a.get('name', '')}={a.get('value', '')}")
        elif tag == 'input':
            self.out.append(['input', a.get('type', ''), a.get('name', ''), a.get('value', '')])

    def handle_endtag(self, tag):
        if not self.open or self.open[-1] != tag:
            self.out.append(['error', f'</{tag}> closes {self.open[-1] if self.open else "nothing"}'])
        else:
            self.open.pop()
        if tag in ('td', 'th') and self.cell is not None:
            self.out.append(['cell', self.cell])
            self.cell = None
        elif tag == 'form' and self.form is not None:
            self.out.append(self.form)
            self.form = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def main():
    p = Facts()
    with open(sys.argv[1], encoding='utf-8') as f:
        p.feed(f.read())
    p.close()
    for tag in p.open:
        p.out.append(['error', f'<{tag}> left open'])
    for fact in p.out:
        print('\t'.join(fact))


if __name__ == '__main__':
    main()
