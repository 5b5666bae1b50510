#include "stage.h"

#include <cmath>

double usable_scale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }
