#pragma once

#include <QString>

// The shortest decimal text that reads back to the same double, always with a point
// (25.0, 65.52, 3599.9964). Non-finite values give "nan", "inf" or "-inf".
QString shortestText(double value);
