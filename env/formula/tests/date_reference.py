#!/usr/bin/env python3
"""Reference values of the date functions, from Python's datetime.

Reads one date-time a line (days since 30 December 1899, then the seconds of
its time of day) and writes for each: year month day hour minute second,
day of week (1 Sunday), day of year, quarter, ISO week, then the first and
last days of its month, its quarter and its week (weeks start on Monday).
"""
import sys
from datetime import datetime, timedelta

EPOCH = datetime(1899, 12, 30)


def day(d):
    return d.strftime("%Y-%m-%d")


def month_end(year, month):
    first_next = datetime(year + (month == 12), month % 12 + 1, 1)
    return first_next - timedelta(days=1)


for line in sys.stdin:
    days, seconds = (int(x) for x in line.split())
    d = EPOCH + timedelta(days=days, seconds=seconds)
    first_quarter_month = (d.month - 1) // 3 * 3 + 1
    week_start = d - timedelta(days=d.weekday())
    print(d.year, d.month, d.day, d.hour, d.minute, d.second,
          d.isoweekday() % 7 + 1, d.timetuple().tm_yday, (d.month - 1) // 3 + 1,
          d.isocalendar()[1],
          day(d.replace(day=1)), day(month_end(d.year, d.month)),
          day(datetime(d.year, first_quarter_month, 1)), day(month_end(d.year, first_quarter_month + 2)),
          day(week_start), day(week_start + timedelta(days=6)))
