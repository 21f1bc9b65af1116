#!/usr/bin/env python3
"""Parses HTML pages with html5lib, as a browser builds their DOM, and prints
what a test checks, one item a line:
  TAG <name>                 each element name met (once)
  ATTR <tag> <name>=<value>  each attribute of each element
  TEXT <text>                the text of the body, blanks squeezed
  MISSING <path>             a relative href or src naming no file
  BADPICTURE <path> <error>  a picture file Pillow cannot open
With --strict, a parse error is printed as ERROR <line>:<col> <code>.

Usage: html_dom.py [--strict] PAGE..."""
import os
import sys
import urllib.parse

import html5lib


def walk(element, seen, attrs):
    tag = element.tag.split("}")[-1]
    seen.add(tag)
    for name, value in element.attrib.items():
        name = name[1] if isinstance(name, tuple) else name.split("}")[-1]
        attrs.append((tag, name, value))
    for child in element:
        walk(child, seen, attrs)


def text_of(element):
    """The element's text as a browser shows it: a line break is a blank."""
    parts = [element.text or ""]
    for child in element:
        if child.tag.split("}")[-1] == "br":
            parts.append(" ")
        parts.append(text_of(child))
        parts.append(child.tail or "")
    return "".join(parts)


def check_file(page, attrs, out):
    folder = os.path.dirname(page)
    for tag, name, value in attrs:
        if name not in ("href", "src"):
            continue
        parts = urllib.parse.urlsplit(value)
        if parts.scheme or parts.netloc or not parts.path:
            continue
        path = os.path.join(folder, urllib.parse.unquote(parts.path))
        if not os.path.isfile(path):
            out.append(f"MISSING {value}")
        elif tag == "img":
            try:
                from PIL import Image
                with Image.open(path) as picture:
                    picture.load()
            except Exception as error:  # any failure to read the picture
                out.append(f"BADPICTURE {value} {error}")


def main(args):
    strict = args[:1] == ["--strict"]
    pages = args[1:] if strict else args
    for page in pages:
        with open(page, "rb") as f:
            data = f.read()
        parser = html5lib.HTMLParser(tree=html5lib.getTreeBuilder("etree"))
        document = parser.parse(data, transport_encoding="utf-8")
        out = []
        if strict:
            for (line, col), code, _ in parser.errors:
                out.append(f"ERROR {line}:{col} {code}")
        seen, attrs = set(), []
        walk(document, seen, attrs)
        out += [f"TAG {tag}" for tag in sorted(seen)]
        out += [f"ATTR {tag} {name}={value}" for tag, name, value in attrs]
        body = [e for e in document.iter() if e.tag.split("}")[-1] == "body"]
        text = " ".join(text_of(body[0]).split()) if body else ""
        out.append(f"TEXT {text}")
        check_file(page, attrs, out)
        print("\n".join(out))


main(sys.argv[1:])
