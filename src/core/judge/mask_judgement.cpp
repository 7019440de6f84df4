#include "core/judge/mask_judgement.h"

#include <algorithm>
#include <cmath>

#include "core/design/build.h"
#include "core/design/design.h"

namespace korvel {
namespace {

// The envelope is taken at this many frequencies across the plot's sweep.
constexpr int kEnvelopePoints = 201;

}  // namespace

std::vector<double> envelopeHertz(const Sweep& sweep, int most) {
  std::vector<double> all;
  for (const double hertz : sweepFrequencies(sweep)) {
    if (hertz > 0 && std::isfinite(hertz)) all.push_back(hertz);
  }
  const std::size_t limit = static_cast<std::size_t>(std::max(most, 2));
  if (all.size() <= limit) return all;
  // The smallest step that keeps the first and the last within `most`.
  const std::size_t step = (all.size() - 1 + limit - 2) / (limit - 1);
  std::vector<double> hertz;
  for (std::size_t i = 0; i < all.size(); i += step) hertz.push_back(all[i]);
  if (hertz.back() != all.back()) hertz.push_back(all.back());
  return hertz;
}

std::optional<OrderSearch> searchPoles(const DesignRequest& options) {
  if (!options.spec.autoPoles) return std::nullopt;
  const std::vector<MaskBand> mask = options.spec.mask();
  return smallestOrder(mask, [&options, &mask](int poles) {
    OrderDesign order = designedLadder(options, poles);
    // With --series or a Q option each order is judged as it will be
    // built (with --fit or --retune, after them): the order the command
    // then designs is the one whose built filter meets the mask.
    if (!order.ladder || !options.built.differs()) return order;
    const DesignOutcome outcome = designFilter(options, poles);
    if (!outcome.design) return order;
    BuiltRequest built = options.built;
    if (built.fit || built.retune) built.fitMask = mask;
    const BuiltFilter filter = buildFilter(*outcome.design, built);
    if (filter.built) order.ladder = *filter.built;
    return order;
  });
}

SpecEvaluation evaluateSpec(const DesignRequest& options,
                            const Ladder& designed,
                            std::optional<OrderSearch> order,
                            const std::optional<Ladder>& built,
                            const Sweep& sweep, const YieldRun& runTrials) {
  SpecEvaluation evaluation;
  evaluation.order = std::move(order);
  const SpecOptions& spec = options.spec;
  if (spec.bands.empty()) return evaluation;
  const std::vector<MaskBand> mask = spec.mask();
  evaluation.designed = evaluateMask(designed, mask);
  if (built) evaluation.built = evaluateMask(*built, mask);
  evaluation.which = built ? "as built" : "as designed";
  if (spec.tolerance) {
    ToleranceSpec run = *spec.tolerance;
    if (options.outputs.plot)
      run.envelopeHertz = envelopeHertz(sweep, kEnvelopePoints);
    evaluation.yield = runTrials(built ? *built : designed, mask, run);
  }
  return evaluation;
}

}  // namespace korvel
