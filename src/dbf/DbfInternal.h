#pragma once

// Helpers shared by the table's source files; not part of the public interface.

#include "DbfTable.h"
#include "DbfTestPoints.h"

namespace norvik::dbf {

bool isCalendarDate(int year, int month, int day);

// Calls the test-point handler when one is installed.
void testPoint(const char *point);

} // namespace norvik::dbf
