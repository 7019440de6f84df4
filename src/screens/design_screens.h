#pragma once

#include "core/prototype/filter_design.h"
#include "screens/session.h"

namespace korvel {

// The whole prototype design: asks for the source resistance, the load
// resistance and the number of poles (a whole number from 2 to 20), lets the
// user choose Butterworth, Chebyshev or typed-in values, runs that design,
// shows the normalized prototype table and hands the prototype to the output
// menu as circuit kind 1. A Chebyshev design that cannot be realized starts
// the entry again, with the texts as the user left them. On return
// session.design holds the prototype, with pairCount = CEIL(N/2) for the
// transformations.
void designPrototype(Session& session);

// The normalized prototype table: one row per element with its kind, its
// two nodes and its value, then the normalized load; waits for a key.
// Up to 15 elements stand on one page (rows 7..N+6); 16 to 20 are split over
// two pages of the same box, the first of CEIL(N/2) rows, and each page
// waits for a key. Also fills the circuit record's units (hertz, henries,
// farads), element labels and node numbers for the prototype.
void showPrototypeTable(Session& session);

// Butterworth element values for the design's N and r; with equal
// terminations asks for the leading element, otherwise fixes it and sets
// reverseOrder so that designPrototype reverses the values afterwards.
void designButterworth(Session& session);

// Asks for the ripple and whether 1 rad/s is the ripple band edge or the
// 3 dB point, sets the labels, the leading element (asking for it with equal
// terminations) and the element values. A 3 dB design with more than
// 10*log10(2) dB of ripple is refused and the ripple asked again; an even
// order whose load lies outside the realizable range shows
// showNotRealizable instead of computing values.
void designChebyshev(Session& session);

// The "NOT REALIZABLE" screen of an even-order Chebyshev design with ripple
// factor `epsilon`: sets designError to "ERROR", suggests the load
// resistances that would work, and waits for a key.
void showNotRealizable(Session& session, double epsilon);

// Entry of typed-in element values G(1)..G(N), each in its persistent
// entry text. A value that is not a positive number (zero, negative, text
// that reads as no number, or beyond the double range) is refused with the
// red error box and that G(i) asked again. Then the leading element from the
// load, asked for with equal terminations.
void enterUserPrototype(Session& session);

// The leading-element menu for equal terminations: "Series Inductor" sets
// leadingElement 1, "Parallel Capacitor" (highlighted first) 2.
void chooseLeadingElement(Session& session);

// Reverses prototypeValues(1..N) in place into source-to-load order.
void reverseElementOrder(FilterDesign& design);

}  // namespace korvel
