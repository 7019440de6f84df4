#pragma once

// The design a general file's header names and its check are stages of
// the core now (core/check); this header leads there.
#include "core/check/file_check.h"
#include "core/check/general_header.h"
