#pragma once
// The weight field's display picture "@E 99,999.9".

#include <string>

namespace korvalin::weighing {

// The number rounded to one decimal (halves away from zero, after taking it to 16
// significant digits) in the 8 characters of the picture: a comma before the decimal, a
// point between thousands, right-aligned. A number that does not fit, and one that is
// infinite or not a number, shows "******,*".
std::string weightPicture(double value);

}  // namespace korvalin::weighing
