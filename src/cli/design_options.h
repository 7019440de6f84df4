#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/built_options.h"
#include "cli/mask_options.h"
#include "core/prototype/prototype_design.h"

namespace korvel::cli {

// What `korvel design` was asked for, every value checked against the
// limits the design screens apply and rounded to single precision where
// the screens keep singles.
enum class Transformation { kNone, kLowpass, kHighpass, kBandpass, kBandstop };

// The responses the batch command synthesizes beyond the screens' three.
enum class SynthesizedResponse {
  kNone,
  kBessel,
  kGaussian,
  kLegendre,
  kElliptic
};

struct DesignOptions {
  PrototypeRequest prototype;
  // Which of --first was given ("series", "shunt"), or empty: for the
  // screens' responses (equal terminations only) shunt first, as the
  // screen's menu offers first; for a synthesized response the form the
  // screens' rule picks (series first for a load above the source).
  std::string first;
  Transformation transformation = Transformation::kNone;
  float cutoff = 0;     // Hz, lowpass and highpass
  float lowerEdge = 0;  // Hz, bandpass and bandstop
  float upperEdge = 0;

  // A synthesized response (then `prototype` holds the terminations and
  // the pole count only): for the elliptic one, its passband ripple and
  // exactly one of the minimum stop-band attenuation and the stop-band
  // edge (rad/s for a prototype, else Hz: any one of a band's two stop
  // edges).
  SynthesizedResponse synthesized = SynthesizedResponse::kNone;
  double ellipticRippleDb = 0;
  std::optional<double> stopDb;
  std::optional<double> stopEdge;

  // True for the designs the screens cannot make: a synthesized response
  // or a bandstop. Their ladders come from the prototype ladders of the
  // core rather than from a circuit record.
  bool general() const {
    return synthesized != SynthesizedResponse::kNone ||
           transformation == Transformation::kBandstop;
  }

  // File names; "-" is standard output.
  std::optional<std::string> touchstone;
  std::optional<std::string> mmicad;
  std::optional<std::string> spice;
  std::optional<std::string> plot;
  std::optional<std::string> s2p;
  std::optional<std::string> schematic;  // FILE.svg
  std::optional<std::string> report;     // FILE.html
  bool json = false;
  bool response = false;

  // The filter as built, and the sweep of the plot, the S-parameter file
  // and the JSON's swept response (the default one when not given).
  BuiltRequest built;
  std::optional<Sweep> sweep;

  // The mask to meet, --poles auto and the tolerance run.
  SpecOptions spec;
};

// The result of reading the command line: the options, or the help text
// to print (status 0), or one line saying what is wrong (status 2).
struct DesignCommandLine {
  DesignOptions options;
  std::optional<std::string> help;
  std::string error;  // "--rs 0.0005 is out of range; use 0.001 to 1E9 ohms"
};

// The arguments after "design". Refused, with the option named: an unknown
// option or a stray argument, an option given twice, a value that is no
// number or out of range, a pole count that is not whole, two responses
// or two transformations, --3db without --chebyshev or with more than
// 3.0103 dB of ripple, --first with unequal terminations (for the
// screens' responses), --elliptic with neither or both of --stop-db and
// --stop-edge, --stop-db or --stop-edge without --elliptic, a stop edge on
// the passband's side of the band edge, an attenuation at or below the
// ripple, --values whose
// count differs from --poles or holding a value that is not positive,
// band edges out of order, two outputs into one file name, a file name
// that fileNameRefusal refuses, and standard output asked for twice; a
// series that is not one of E6 to E192, a Q outside 1 to 1E6, --q-at
// without a Q option, a sweep that does not run upwards from above 0 Hz
// or has fewer than 2 or more than 100001 points, and --sweep with
// nothing to show it (--plot, --s2p or --json). The
// band edges come as one word "88MHz,108MHz" or as two, "88MHz 108MHz".
// (Outputs that name one file under two names are found against the disk
// by the command.) (A Chebyshev design that cannot be realized is found
// when it is designed.)
DesignCommandLine parseDesignCommand(const std::vector<std::string>& arguments);

// An option of a command as its help names it: "--chebyshev" and "DB".
struct OptionName {
  std::string name;
  std::string typeName;  // empty for a flag
};

// The refusal of an option that is not one of `known`, with the real one
// it most likely stands for: the same name in another spelling
// ("--Low-Pass"), a known alias ("--ripple" -> --chebyshev, "--order" ->
// --poles, "--bp" -> --bandpass), or the name nearest by edit distance
// (at most a third of its letters, and at least 1):
//   "--ripple" -> "--ripple is not an option; did you mean --chebyshev DB?"
//   "--bogus"  -> "--bogus is not an option; see korvel design --help"
std::string unknownOptionRefusal(const std::string& option,
                                 const std::vector<OptionName>& known,
                                 const std::string& command);

// Why a name given to an output option cannot be used, or empty. A name is
// taken exactly as the shell passed it, and the circuit files record it in
// their header, so a name is refused when it is empty or only blanks, when
// it begins or ends with a blank (the interactive program drops trailing
// blanks before the name reaches the disk; the command would write another
// name than its header records), or when it holds a control character (a
// line break would split the header). A plot must be named *.svg (in any
// case), since it is SVG text.
std::string fileNameRefusal(const std::string& option, const std::string& name,
                            bool plot);

}  // namespace korvel::cli
