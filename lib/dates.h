// Calendar arithmetic on date-times: double days since 30 December 1899, the
// time of day in the fraction (negative values count back from that day, the
// time part still being added as a positive fraction of the day).
#pragma once

#include <cstdint>

namespace qy {

using TDateTime = double;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// False when the date does not exist (years 1 to 9999).
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
// Raises EConvertError for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
TDateTime EncodeTime(int hour, int minute, int second, int msec);

void DecodeDate(TDateTime d, int& year, int& month, int& day);
// Milliseconds are rounded to the nearest; a time that rounds up to the next
// day stays at 23:59:59.999.
void DecodeTime(TDateTime d, int& hour, int& minute, int& second, int& msec);
// 1 Sunday, 2 Monday, ..., 7 Saturday.
int DayOfWeek(TDateTime d);

// Whole days of d (its day serial), toward zero.
std::int32_t DateSerial(TDateTime d);

// The civil date of the local clock now.
TDateTime Now();

}  // namespace qy
