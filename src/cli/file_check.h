#pragma once

// The check of a circuit file and what the files' rounding costs are
// stages of the core now (core/check); this header leads there.
#include "core/check/file_check.h"
#include "core/check/record_bands.h"
