#pragma once

// Keeps the read-only pages of the program and its libraries out of
// memory until they are used.
//
// When a process first touches a page of a mapped file, Linux maps the
// cached pages around it as well (up to 64 KiB, "fault-around"), and they
// count as resident from then on. The binary holds the batch command's
// code beside the screens', so at the welcome screen about a megabyte of
// resident code was never run. Marked as read at random, a mapping gets
// only the pages that are touched: a few hundred more minor faults at
// start-up, each a fraction of a microsecond, for a smaller peak.

namespace korvel {

// Marks every read-only or executable segment loaded from a file (the
// program, the C library, curses, the loader) as read at random. Later
// touches map one page each; pages already resident stay. Harmless where
// the system does not know the advice.
void residentPagesOnlyWhenTouched();

}  // namespace korvel
