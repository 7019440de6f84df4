/*
 * Computes how a ladder of inductors, capacitors and resistors between two resistive ends responds
 * over frequency, by multiplying up the A, B, C, D chain of its branches. The constructor flattens
 * the branches into nodes and parts and compiles them into the simplest form that fits: one p and
 * q pair per branch, a small stack program, or a recursive walk. setValues then refreshes the
 * numbers that all these forms read, without rebuilding them. evaluate and at return power ratios,
 * deltas and the s21 methods work from Δ in a second, separately rounded arithmetic, and chainAt
 * adds the derivative in s. The lossless evaluation keeps scratch buffers in the object, so two
 * threads can't evaluate one ladder at once.
 */
#include "core/ladder/fast_ladder.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <numbers>

namespace korvel {
namespace {

// True for a bare part alone; a join that holds a single part of this kind still gives false,
// since the kind is read from a leaf.
bool isPartOf(const Network& network, PartKind kind) {
  return network.join == Join::kPart && network.part.kind == kind;
}

// Searches nested joins to any depth. A join without members gives false, as any_of does on an
// empty range.
bool hasResistor(const Network& network) {
  if (network.join == Join::kPart) {
    return network.part.kind == PartKind::kResistor;
  }
  return std::any_of(network.members.begin(), network.members.end(),
                     [](const Network& m) { return hasResistor(m); });
}

// A negative number would wrap to a huge index, so code that holds an optional part number tests
// its sign before it comes here.
std::size_t index(int i) { return static_cast<std::size_t>(i); }

// Four frequencies side by side, as the compiler's vector extension holds
// them (one AVX register, or two SSE2 ones); the chain runs two such
// groups at once, so that one group's multiplies fill the other's wait.
typedef double Lanes __attribute__((vector_size(32)));
// Must agree with vector_size above: 32 bytes hold four doubles of 8 bytes. The memcpy offsets
// below count in these lanes, so changing one without the other would overrun the block arrays.
constexpr std::size_t kLanes = 4;
constexpr std::size_t kBlock = 2 * kLanes;

// The lossless chain of a ladder whose every branch is one uniform or
// inverted step, over `n` frequencies, eight at a time. Compiled twice on
// x86-64, for AVX2 and for the baseline, and chosen by the processor at
// load time; neither contracts a multiply and an add into one rounding,
// so both give the same bits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_ADDRESS__)
#define KORVEL_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KORVEL_VECTOR_CLONES
#endif
// The chain is carried in four real numbers, A = a, B = j·b, C = j·c, D = d, which is enough
// because a lossless branch has a purely imaginary immittance. The frequencies must not be zero, w
// and iw must hold n values each, and __restrict requires that the two outputs overlap neither
// each other nor the inputs.
KORVEL_VECTOR_CLONES
void blockChain(const LosslessStep* __restrict steps, std::size_t stepCount,
                const double* __restrict w, const double* __restrict iw,
                std::size_t n, double rs, double rl, double* __restrict loss,
                double* __restrict reflected) {
  const double rsrl = rs * rl;
  // The loss is |Δ|²/(4·rs·rl). With rs = rl = 50 and no steps, a = d = 1 gives Δ = 50 + 50 = 100,
  // and 100² / 10000 = 1: a straight connection loses nothing.
  const double scale = 1.0 / (4.0 * rsrl);
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t count = std::min(kBlock, n - start);
    // A short last block repeats its last frequency.
    double wb[kBlock];
    double iwb[kBlock];
    for (std::size_t k = 0; k < kBlock; ++k) {
      // Holding k at count - 1 keeps the reads inside the input. For n = 10 the second block
      // starts at 8 with count 2, so lanes 0 and 1 read frequencies 8 and 9 and lanes 2 to 7 read
      // 9 again.
      const std::size_t i = start + std::min(k, count - 1);
      wb[k] = w[i];
      iwb[k] = iw[i];
    }
    Lanes w0, w1, iw0, iw1;
    // The block arrays are only aligned as doubles, while Lanes wants more; memcpy loads them
    // without assuming that alignment.
    std::memcpy(&w0, wb, sizeof w0);
    std::memcpy(&w1, wb + kLanes, sizeof w1);
    std::memcpy(&iw0, iwb, sizeof iw0);
    std::memcpy(&iw1, iwb + kLanes, sizeof iw1);
    const Lanes one = {1, 1, 1, 1};
    // The chain starts as the identity matrix, which is what no branches at all amount to.
    Lanes a0 = one, a1 = one, d0 = one, d1 = one;
    Lanes b0 = {}, b1 = {}, c0 = {}, c1 = {};
    for (std::size_t j = 0; j < stepCount; ++j) {
      const double p = steps[j].p;
      const double q = steps[j].q;
      // The branch's immittance without its j. The q of a step is already the inverse of a part's
      // value: a series LC in a series arm has p = L and q = 1/C, so ω = 2, p = 3, q = 4 give 6 -
      // 2 = 4.
      Lanes x0 = w0 * p - iw0 * q;
      Lanes x1 = w1 * p - iw1 * q;
      if (steps[j].inverted) {
        // The minus comes from the j left out: 1/(j·x) = j·(-1/x).
        x0 = -one / x0;
        x1 = -one / x1;
      }
      // B = A·Z + B becomes b + a·x, while D = C·Z + D turns its sign, since j·c times j·x is
      // -c·x. A series step changes only b and d and reads only a and c, so the updates need no
      // temporaries.
      if (steps[j].series) {
        b0 += a0 * x0;
        d0 -= c0 * x0;
        b1 += a1 * x1;
        d1 -= c1 * x1;
      } else {
        // The shunt step mirrors the series one: a and c change, from b and d, which stay as they
        // are. The minus again comes from j·j, here in B·Y.
        a0 -= b0 * x0;
        c0 += d0 * x0;
        a1 -= b1 * x1;
        c1 += d1 * x1;
      }
    }
    // Both results come from the same two sums: a·rl + j·b looking forward and d·rs + j·c·rs·rl
    // looking back. Their sum is Δ, their difference the numerator of the reflection.
    const auto finish = [&](const Lanes& a, const Lanes& b, const Lanes& c,
                            const Lanes& d, double* outLoss, double* outBack) {
      const Lanes forwardReal = a * rl;
      const Lanes backwardReal = d * rs;
      const Lanes ci = c * rsrl;
      const Lanes deltaReal = forwardReal + backwardReal;
      const Lanes deltaImag = b + ci;
      const Lanes nReal = forwardReal - backwardReal;
      const Lanes nImag = b - ci;
      const Lanes l = (deltaReal * deltaReal + deltaImag * deltaImag) * scale;
      // In a lossless ladder a·d + b·c stays 1, so apart from rounding the loss exceeds this ratio
      // by exactly 1: whatever isn't passed on is reflected.
      const Lanes r = (nReal * nReal + nImag * nImag) * scale;
      std::memcpy(outLoss, &l, sizeof l);
      std::memcpy(outBack, &r, sizeof r);
    };
    double out[kBlock];
    double back[kBlock];
    finish(a0, b0, c0, d0, out, back);
    finish(a1, b1, c1, d1, out + kLanes, back + kLanes);
    // Only the count real lanes are copied out. The repeated lanes of a short block are dropped,
    // so nothing is written past n.
    for (std::size_t k = 0; k < count; ++k) {
      loss[start + k] = out[k];
      reflected[start + k] = back[k];
    }
  }
}

// Δ of a lossless chain A = a, B = j·b, C = j·c, D = d between rs and rl,
// formed as the general evaluator forms it from the complex chain:
// (a·rl + d·rs) + j(b + c·rs·rl).
std::complex<double> chainDelta(double a, double b, double c, double d,
                                double rs, double rl) {
  // The product is taken as (c·rs)·rl, not with a ready rs·rl as in blockChain. The last bit can
  // differ, so the two forms aren't interchangeable where digits are compared.
  return {a * rl + d * rs, b + c * rs * rl};
}

// Δ over `n` frequencies in hertz, eight at a time, with each step's
// immittance as the general evaluator forms it: ω·p - 1/(ω·qValue), or -1
// over that, where blockChain takes ω·p - (1/ω)·q.
KORVEL_VECTOR_CLONES
void exactBlockChain(const LosslessStep* __restrict steps,
                     std::size_t stepCount, const double* __restrict hertz,
                     std::size_t n, double rs, double rl,
                     std::complex<double>* __restrict delta) {
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t count = std::min(kBlock, n - start);
    // A short last block repeats its last frequency.
    double wb[kBlock];
    for (std::size_t k = 0; k < kBlock; ++k) {
      // Written just as exactDelta writes its ω, so a frequency gives the same bits through either
      // path.
      wb[k] = 2.0 * std::numbers::pi * hertz[start + std::min(k, count - 1)];
    }
    Lanes w0, w1;
    std::memcpy(&w0, wb, sizeof w0);
    std::memcpy(&w1, wb + kLanes, sizeof w1);
    const Lanes one = {1, 1, 1, 1};
    Lanes a0 = one, a1 = one, d0 = one, d1 = one;
    Lanes b0 = {}, b1 = {}, c0 = {}, c1 = {};
    for (std::size_t j = 0; j < stepCount; ++j) {
      const double p = steps[j].p;
      // This kernel takes the value itself, not its inverse. A step without such a part has an
      // infinite qValue, so one / (w·r) is 0 and the term falls away.
      const double r = steps[j].qValue;
      // The product ω·r is rounded first and the quotient after it. Using the stored inverse here
      // would round differently and lose the agreement with exactDelta.
      Lanes x0 = w0 * p - one / (w0 * r);
      Lanes x1 = w1 * p - one / (w1 * r);
      if (steps[j].inverted) {
        x0 = -one / x0;
        x1 = -one / x1;
      }
      if (steps[j].series) {
        b0 += a0 * x0;
        d0 -= c0 * x0;
        b1 += a1 * x1;
        d1 -= c1 * x1;
      } else {
        a0 -= b0 * x0;
        c0 += d0 * x0;
        a1 -= b1 * x1;
        c1 += d1 * x1;
      }
    }
    // The lanes go back to plain arrays because the output pairs real and imaginary parts, while
    // the registers hold them apart.
    double a[kBlock], b[kBlock], c[kBlock], d[kBlock];
    std::memcpy(a, &a0, sizeof a0);
    std::memcpy(a + kLanes, &a1, sizeof a1);
    std::memcpy(b, &b0, sizeof b0);
    std::memcpy(b + kLanes, &b1, sizeof b1);
    std::memcpy(c, &c0, sizeof c0);
    std::memcpy(c + kLanes, &c1, sizeof c1);
    std::memcpy(d, &d0, sizeof d0);
    std::memcpy(d + kLanes, &d1, sizeof d1);
    for (std::size_t k = 0; k < count; ++k) {
      delta[start + k] = chainDelta(a[k], b[k], c[k], d[k], rs, rl);
    }
  }
}

// THE COMPILED GENERAL WALK
//
// A ladder with a resistor (or with branches deeper than one join) runs
// the general walk's complex arithmetic, operation for operation, on four
// frequencies at a time: each branch's network is compiled once into
// steps on a small stack of complex immittances, in the order the walk
// takes them, so every lane gives the walk's bits (evaluateGeneral keeps
// the walk itself, the reference the steps are tested against).
// Four groups of four lanes: every step works on sixteen frequencies, so
// that the groups' independent arithmetic fills each other's latency (the
// stack lives in memory, and each step waits on the one before).
constexpr std::size_t kWalkGroups = 4;
// Sixteen frequencies. A shorter last block still computes all sixteen lanes and keeps only the
// first count of them.
constexpr std::size_t kWalkBlock = kWalkGroups * kLanes;
// Sixteen complex numbers, real and imaginary parts in separate registers, so a complex operation
// needs no shuffling within a register.
struct LaneCx {
  Lanes re[kWalkGroups];
  Lanes im[kWalkGroups];
};

// The steps' kernel over `n` frequencies (ω, and 1/ω as the walk divides
// it), sixteen at a time; `numbers` holds each step's value or inverse.
KORVEL_VECTOR_CLONES
void walkProgramChain(const WalkStep* __restrict steps, std::size_t stepCount,
                      const double* __restrict numbers,
                      const double* __restrict omega,
                      const double* __restrict inverseOmega, std::size_t n,
                      double rs, double rl, double* __restrict loss,
                      double* __restrict reflected) {
  constexpr std::size_t G = kWalkGroups;
  // Grouped as evaluateGeneral groups it; the two must stay alike, since the kernel is meant to
  // reproduce that walk bit for bit.
  const double scale = 1.0 / (4.0 * rs * rl);
  const Lanes zero = {0, 0, 0, 0};
  const Lanes one = {1, 1, 1, 1};
  for (std::size_t start = 0; start < n; start += kWalkBlock) {
    const std::size_t count = std::min(kWalkBlock, n - start);
    // A short last block repeats its last frequency.
    double wb[kWalkBlock];
    double iwb[kWalkBlock];
    for (std::size_t k = 0; k < kWalkBlock; ++k) {
      wb[k] = omega[start + std::min(k, count - 1)];
      iwb[k] = inverseOmega[start + std::min(k, count - 1)];
    }
    Lanes w[G], iw[G];
    for (std::size_t g = 0; g < G; ++g) {
      std::memcpy(&w[g], wb + g * kLanes, sizeof(Lanes));
      std::memcpy(&iw[g], iwb + g * kLanes, sizeof(Lanes));
    }
    // No bound is checked while the steps run. The constructor measures how deep a program goes
    // and drops one that would need more entries than this.
    LaneCx stack[kMostWalkDepth];
    // Counts the entries in use, so stack[top - 1] is the newest. The closing kSeries or kShunt of
    // a branch pops its last entry, and the next branch starts at 0 again.
    std::size_t top = 0;
    LaneCx a, b, c, d;
    for (std::size_t g = 0; g < G; ++g) {
      a.re[g] = d.re[g] = one;
      a.im[g] = b.re[g] = b.im[g] = c.re[g] = c.im[g] = d.im[g] = zero;
    }
    for (std::size_t j = 0; j < stepCount; ++j) {
      // A part's immittance as the walk forms it: {v, 0}, {0, ω·v} or
      // {0, -(1/ω)·v}; an add keeps the walk's sum of both components.
      const double v = numbers[j];
      // Push and kZeroPlus steps add an entry, add and invert steps change the newest one in
      // place, and the others take one off. The program is the same for all frequencies, so the
      // switch runs once for sixteen of them.
      switch (steps[j].op) {
        case WalkOp::kPushZero: {
          LaneCx& x = stack[top++];
          for (std::size_t g = 0; g < G; ++g) x.re[g] = x.im[g] = zero;
          break;
        }
        case WalkOp::kPushReal: {
          LaneCx& x = stack[top++];
          for (std::size_t g = 0; g < G; ++g) {
            // Multiplying by one spreads the scalar over the four lanes without changing its bits.
            x.re[g] = one * v;
            x.im[g] = zero;
          }
          break;
        }
        case WalkOp::kPushImaginary: {
          LaneCx& x = stack[top++];
          for (std::size_t g = 0; g < G; ++g) {
            x.re[g] = zero;
            x.im[g] = w[g] * v;
          }
          break;
        }
        case WalkOp::kPushInverseImaginary: {
          LaneCx& x = stack[top++];
          for (std::size_t g = 0; g < G; ++g) {
            x.re[g] = zero;
            // v is the inverse of the part's value: 1/(jωC) = -j·(1/ω)·(1/C), and the same holds
            // for the admittance of an inductor.
            x.im[g] = -iw[g] * v;
          }
          break;
        }
        case WalkOp::kAddReal: {
          LaneCx& x = stack[top - 1];
          for (std::size_t g = 0; g < G; ++g) {
            x.re[g] = x.re[g] + one * v;
            // Adding zero isn't idle: -0 + 0 gives +0, as in the walk's complex sum, and the sign
            // of a zero can show in a later division.
            x.im[g] = x.im[g] + zero;
          }
          break;
        }
        case WalkOp::kAddImaginary: {
          LaneCx& x = stack[top - 1];
          for (std::size_t g = 0; g < G; ++g) {
            x.re[g] = x.re[g] + zero;
            x.im[g] = x.im[g] + w[g] * v;
          }
          break;
        }
        case WalkOp::kAddInverseImaginary: {
          LaneCx& x = stack[top - 1];
          for (std::size_t g = 0; g < G; ++g) {
            x.re[g] = x.re[g] + zero;
            x.im[g] = x.im[g] + -iw[g] * v;
          }
          break;
        }
        // The three kZeroPlus steps stand for a push of zero followed by an add. The zero stays in
        // the sum so that a negative zero comes out positive, just as from the two separate steps.
        case WalkOp::kZeroPlusReal: {
          LaneCx& x = stack[top++];
          for (std::size_t g = 0; g < G; ++g) {
            x.re[g] = zero + one * v;
            x.im[g] = zero + zero;
          }
          break;
        }
        case WalkOp::kZeroPlusImaginary: {
          LaneCx& x = stack[top++];
          for (std::size_t g = 0; g < G; ++g) {
            x.re[g] = zero + zero;
            x.im[g] = zero + w[g] * v;
          }
          break;
        }
        case WalkOp::kZeroPlusInverseImaginary: {
          LaneCx& x = stack[top++];
          for (std::size_t g = 0; g < G; ++g) {
            x.re[g] = zero + zero;
            x.im[g] = zero + -iw[g] * v;
          }
          break;
        }
        // Inverts the newest entry, adds it to the one below and drops it, in one pass. The popped
        // slot may still be read through y, as nothing is pushed before the loop ends.
        case WalkOp::kInvertAddPop: {
          --top;
          const LaneCx& y = stack[top];
          LaneCx& x = stack[top - 1];
          for (std::size_t g = 0; g < G; ++g) {
            const Lanes norm = y.re[g] * y.re[g] + y.im[g] * y.im[g];
            x.re[g] = x.re[g] + y.re[g] / norm;
            x.im[g] = x.im[g] + -y.im[g] / norm;
          }
          break;
        }
        // Needs two entries: a nested join's finished sum on top and the sum of the join around it
        // below.
        case WalkOp::kAddPop: {
          --top;
          const LaneCx& y = stack[top];
          LaneCx& x = stack[top - 1];
          for (std::size_t g = 0; g < G; ++g) {
            x.re[g] = x.re[g] + y.re[g];
            x.im[g] = x.im[g] + y.im[g];
          }
          break;
        }
        case WalkOp::kInvert: {
          LaneCx& y = stack[top - 1];
          for (std::size_t g = 0; g < G; ++g) {
            // The norm must be taken before either component is overwritten, since it needs both
            // old values.
            const Lanes norm = y.re[g] * y.re[g] + y.im[g] * y.im[g];
            y.re[g] = y.re[g] / norm;
            y.im[g] = -y.im[g] / norm;
          }
          break;
        }
        case WalkOp::kSeries: {
          // B = A·Z + B, D = C·Z + D.
          const LaneCx& z = stack[--top];
          // B and D take their new values from A and C, which this step leaves alone, so the order
          // of the four lines doesn't matter. The pop empties the stack at the end of the branch.
          for (std::size_t g = 0; g < G; ++g) {
            b.re[g] = (a.re[g] * z.re[g] - a.im[g] * z.im[g]) + b.re[g];
            b.im[g] = (a.re[g] * z.im[g] + a.im[g] * z.re[g]) + b.im[g];
            d.re[g] = (c.re[g] * z.re[g] - c.im[g] * z.im[g]) + d.re[g];
            d.im[g] = (c.re[g] * z.im[g] + c.im[g] * z.re[g]) + d.im[g];
          }
          break;
        }
        case WalkOp::kShunt: {
          // A = A + B·Y, C = C + D·Y.
          const LaneCx& y = stack[--top];
          // The counterpart for a shunt arm: only A and C change, and they read only B and D. The
          // products come second in the sums, as in the walk.
          for (std::size_t g = 0; g < G; ++g) {
            a.re[g] = a.re[g] + (b.re[g] * y.re[g] - b.im[g] * y.im[g]);
            a.im[g] = a.im[g] + (b.re[g] * y.im[g] + b.im[g] * y.re[g]);
            c.re[g] = c.re[g] + (d.re[g] * y.re[g] - d.im[g] * y.im[g]);
            c.im[g] = c.im[g] + (d.re[g] * y.im[g] + d.im[g] * y.re[g]);
          }
          break;
        }
      }
    }
    double out[kWalkBlock];
    double outBack[kWalkBlock];
    for (std::size_t g = 0; g < G; ++g) {
      // forward = A·RL + B, backward = (C·RL + D)·Rs.
      const Lanes forwardRe = a.re[g] * rl + b.re[g];
      const Lanes forwardIm = a.im[g] * rl + b.im[g];
      // Multiplied out as (C·RL + D)·Rs, the grouping of evaluateGeneral. exactDelta forms C·Rs·RL
      // + D·Rs instead, so its last digits may differ.
      const Lanes backwardRe = (c.re[g] * rl + d.re[g]) * rs;
      const Lanes backwardIm = (c.im[g] * rl + d.im[g]) * rs;
      const Lanes deltaRe = forwardRe + backwardRe;
      const Lanes deltaIm = forwardIm + backwardIm;
      const Lanes backRe = forwardRe - backwardRe;
      const Lanes backIm = forwardIm - backwardIm;
      const Lanes l = (deltaRe * deltaRe + deltaIm * deltaIm) * scale;
      const Lanes r = (backRe * backRe + backIm * backIm) * scale;
      std::memcpy(out + g * kLanes, &l, sizeof l);
      std::memcpy(outBack + g * kLanes, &r, sizeof r);
    }
    for (std::size_t k = 0; k < count; ++k) {
      loss[start + k] = out[k];
      reflected[start + k] = outBack[k];
    }
  }
}

// Two steps that follow each other as one, the same arithmetic.
void fuseWalkSteps(std::vector<WalkStep>& steps) {
  // Goes through the list once and builds a new one. For example, push zero, add L, add C becomes
  // zero-plus L, add C: three steps become two with the same sums. Fusing doesn't deepen the
  // stack, so a depth measured before still holds.
  std::vector<WalkStep> fused;
  for (std::size_t j = 0; j < steps.size(); ++j) {
    const WalkStep& step = steps[j];
    // The last step has no successor; kPushZero stands in for it because no fusion below looks for
    // it as the second step.
    const WalkOp next =
        j + 1 < steps.size() ? steps[j + 1].op : WalkOp::kPushZero;
    if (step.op == WalkOp::kPushZero &&
        (next == WalkOp::kAddReal || next == WalkOp::kAddImaginary ||
         next == WalkOp::kAddInverseImaginary)) {
      // Starting from the add step keeps its part number and its inverse flag, which setValues
      // needs to find the number for the fused step.
      WalkStep one = steps[j + 1];
      one.op = next == WalkOp::kAddReal ? WalkOp::kZeroPlusReal
               : next == WalkOp::kAddImaginary
                   ? WalkOp::kZeroPlusImaginary
                   : WalkOp::kZeroPlusInverseImaginary;
      fused.push_back(one);
      // Skips the step just absorbed; without it the part would be added twice.
      ++j;
    } else if (step.op == WalkOp::kInvert && next == WalkOp::kAddPop) {
      fused.push_back({WalkOp::kInvertAddPop});
      ++j;
    } else {
      fused.push_back(step);
    }
  }
  steps = std::move(fused);
}

}  // namespace

// Works in passes whose order matters: first find out whether any resistor exists, then lay out
// nodes and parts and classify the branches, then number the circuit, compile the steps, and fill
// in the numbers last.
FastLadder::FastLadder(const Ladder& ladder)
    : rSource_(ladder.rSource), rLoad_(ladder.rLoad) {
  std::vector<Network> networks;
  for (std::size_t i = 0; i < ladder.branches.size(); ++i) {
    // Branches are numbered from 1 in the names of their parts, while i counts from 0.
    networks.push_back(
        branchNetwork(ladder.branches[i], static_cast<int>(i) + 1));
    // A resistor in one branch turns the whole ladder lossy. This has to be settled for all
    // branches before the next loop, which classifies a branch only in a lossless ladder.
    if (hasResistor(networks.back())) lossless_ = false;
  }
  for (std::size_t i = 0; i < networks.size(); ++i) {
    const Network& network = networks[i];
    Branch branch;
    branch.series = ladder.branches[i].series;
    // addNode appends parts in member order, so a bare part gets this number, and a join of two
    // bare parts gets this one and the next.
    const int firstPart = static_cast<int>(parts_.size());
    branch.root = addNode(network);
    if (lossless_) {
      if (network.join == Join::kPart) {
        // A series L or a shunt C is ω·value; a series C or a shunt L is
        // -1/(ω·value).
        const bool proportional =
            (network.part.kind == PartKind::kInductor) == branch.series;
        // A lone part fills just one side of ω·p - q/ω. setValues turns a negative part number on
        // the other side into p = 0, or q = 0 with an infinite qValue.
        branch.step = Step::kUniform;
        (proportional ? branch.pPart : branch.qPart) = firstPart;
      } else if (network.members.size() == 2) {
        const Network& first = network.members[0];
        const Network& second = network.members[1];
        // Both stay at -1 unless the join holds exactly one bare inductor and one bare capacitor,
        // in either order. Two parts of one kind, or a nested join, are left to the network path.
        int l = -1;
        int c = -1;
        if (isPartOf(first, PartKind::kInductor) &&
            isPartOf(second, PartKind::kCapacitor)) {
          l = firstPart;
          c = firstPart + 1;
        } else if (isPartOf(first, PartKind::kCapacitor) &&
                   isPartOf(second, PartKind::kInductor)) {
          c = firstPart;
          l = firstPart + 1;
        }
        // Testing l is enough, because l and c are set together.
        if (l >= 0) {
          // A series LC has the reactance ωL - 1/(ωC), a parallel LC the
          // susceptance ωC - 1/(ωL): in its own kind of arm it is that,
          // in the other kind -1 over it.
          const bool seriesJoin = network.join == Join::kSeries;
          branch.step =
              seriesJoin == branch.series ? Step::kUniform : Step::kInverted;
          // p is the part whose share grows with ω in the join's own sum: L in a series join, C in
          // a parallel one. A parallel LC in a series arm thus gets p = C, q = 1/L and the
          // inverted form: x = -1/(ωC - 1/(ωL)).
          branch.pPart = seriesJoin ? l : c;
          branch.qPart = seriesJoin ? c : l;
        }
      }
    }
    branches_.push_back(branch);
  }
  // The circuit: nodes numbered as the branches come.
  int running = 1;
  // Node 0 is the common return, where shunt arms end, and running is the node the ladder has
  // reached, starting from 1 at the source.
  for (const Branch& branch : branches_) {
    BranchCircuit arm;
    arm.series = branch.series;
    arm.from = running;
    // The count is raised first and its new value is the new node's number. A shunt arm takes no
    // new end node, though a series join inside it may add nodes of its own.
    arm.to = branch.series ? ++circuit_.nodeCount : 0;
    // addElements appends only this branch's elements before the count is taken, so a branch owns
    // one unbroken range of the element list.
    arm.firstElement = static_cast<int>(circuit_.elements.size());
    addElements(branch.root, arm.from, arm.to);
    arm.elementCount =
        static_cast<int>(circuit_.elements.size()) - arm.firstElement;
    arm.form = branch.step == Step::kUniform    ? BranchForm::kUniform
               : branch.step == Step::kInverted ? BranchForm::kInverted
                                                : BranchForm::kNetwork;
    arm.pPart = branch.pPart;
    arm.qPart = branch.qPart;
    circuit_.branches.push_back(arm);
    // Only a series arm moves the chain on; after a shunt arm the next branch starts from the same
    // node.
    if (branch.series) running = arm.to;
  }
  // With no series branch this is still node 1, the load sitting directly at the source's node.
  circuit_.loadNode = running;
  // none_of also holds for a ladder without branches. steps_ then stays empty, which the
  // evaluators read as no compiled steps.
  const bool everyStepSimple =
      lossless_ &&
      std::none_of(branches_.begin(), branches_.end(),
                   [](const Branch& b) { return b.step == Step::kNetwork; });
  if (everyStepSimple) {
    for (const Branch& branch : branches_) {
      // Step i belongs to branch i. The zeros are placeholders that setValues overwrites at the
      // end of the constructor.
      steps_.push_back({0, 0, branch.series, branch.step == Step::kInverted});
    }
  }
  if (!lossless_) {
    // compileWalk leaves one more entry than it found, and the closing series or shunt step takes
    // it off. Lowering depth accordingly starts the next branch at 0, while most keeps the highest
    // mark over all branches.
    int depth = 0;
    int most = 0;
    for (const Branch& branch : branches_) {
      compileWalk(branch.root, branch.series, depth, most, walk_);
      walk_.push_back({branch.series ? WalkOp::kSeries : WalkOp::kShunt});
      --depth;
    }
    // A program deeper than the fixed stacks is thrown away whole. An empty walk_ is the sign by
    // which evaluate and chainAt turn to the recursive walks.
    if (most > static_cast<int>(kMostWalkDepth)) walk_.clear();
    fuseWalkSteps(walk_);
    // Sized after the fusion, since setValues writes one number per remaining step.
    walkValues_.resize(walk_.size());
  } else {
    int most = 0;
    const bool deep =
        std::any_of(branches_.begin(), branches_.end(),
                    [](const Branch& b) { return b.step == Step::kNetwork; });
    for (std::size_t i = 0; deep && i < branches_.size(); ++i) {
      const Branch& branch = branches_[i];
      // A simple branch gets an entry too, with a count of 0, so that a branch's position is also
      // its span's position; evaluateLossless looks spans up that way.
      networkSpans_.emplace_back(networkSteps_.size(), 0);
      if (branch.step != Step::kNetwork) continue;
      int depth = 0;
      // No series or shunt step follows here: the program ends with the immittance in the first
      // row, and evaluateLossless applies it to the chain. These steps stay unfused, as
      // networkImmittance has no cases for the fused ones.
      compileWalk(branch.root, branch.series, depth, most, networkSteps_);
      networkSpans_[i].second = networkSteps_.size() - networkSpans_[i].first;
    }
    if (most > static_cast<int>(kMostWalkDepth)) {
      // Steps and spans go together. The empty spans make evaluateLossless use the recursive
      // reactance and susceptance instead.
      networkSteps_.clear();
      networkSpans_.clear();
    }
    networkValues_.resize(networkSteps_.size());
  }
  values_.resize(parts_.size());
  for (std::size_t i = 0; i < parts_.size(); ++i) values_[i] = parts_[i].value;
  inverses_.resize(parts_.size());
  // Comes last because it fills arrays sized above. The temporary copy keeps the source apart from
  // values_, which setValues writes to.
  setValues(std::vector<double>(values_));
}

// Claims a slot for the node before going into its members, so the parent comes first. For
// series(L, parallel(L, C)) the nodes are 0 the series join, 1 L, 2 the parallel join, 3 L and 4
// C.
int FastLadder::addNode(const Network& network) {
  const int at = static_cast<int>(nodes_.size());
  nodes_.emplace_back();
  if (network.join == Join::kPart) {
    // The slot is reached by index because nodes_ grows during the recursion, and a reference
    // taken before it could dangle.
    nodes_[index(at)].join = Join::kPart;
    nodes_[index(at)].part = static_cast<int>(parts_.size());
    parts_.push_back(network.part);
    return at;
  }
  // The members' numbers are gathered here first, since nested joins append to children_ while the
  // loop runs. In the example above children_ becomes 3, 4, 1, 2: the parallel join has first = 0,
  // the outer one first = 2, and both ranges are unbroken.
  std::vector<int> members;
  for (const Network& member : network.members) {
    members.push_back(addNode(member));
  }
  Node& node = nodes_[index(at)];
  node.join = network.join;
  node.first = static_cast<int>(children_.size());
  node.count = static_cast<int>(members.size());
  children_.insert(children_.end(), members.begin(), members.end());
  return at;
}

// The steps of the general walk's impedance (or admittance) of node `at`:
// a part's own immittance; a join of its own kind from 0, each member
// added in order; a join of the other kind the inverse of its own sum.
void FastLadder::compileWalk(int at, bool impedance, int& depth, int& most,
                             std::vector<WalkStep>& out) {
  // Appends steps that leave exactly one new entry on the stack and raises depth by one to match.
  // The caller lowers depth again after the step that takes the entry off.
  const Node& node = nodes_[index(at)];
  // A part as a push or an add of its immittance.
  const auto partStep = [&](int part, bool asImpedance, bool push) {
    const PartKind kind = parts_[index(part)].kind;
    WalkStep step;
    step.part = part;
    if (kind == PartKind::kResistor) {
      step.op = push ? WalkOp::kPushReal : WalkOp::kAddReal;
      // The impedance of a resistor is its value, its admittance the inverse of it.
      step.inverse = !asImpedance;
    } else if ((kind == PartKind::kInductor) == asImpedance) {
      // The immittances that grow with ω: the impedance of an inductor and the admittance of a
      // capacitor. They use the value itself; the remaining two cases divide by ω and need the
      // inverse.
      step.op = push ? WalkOp::kPushImaginary : WalkOp::kAddImaginary;
    } else {
      step.op =
          push ? WalkOp::kPushInverseImaginary : WalkOp::kAddInverseImaginary;
      step.inverse = true;
    }
    out.push_back(step);
  };
  if (node.join == Join::kPart) {
    // A branch of one bare part pushes it directly, not as a sum from 0, because the walk returns
    // it that way.
    partStep(node.part, impedance, true);
    most = std::max(most, ++depth);
    return;
  }
  const bool own = (node.join == Join::kSeries) == impedance;
  // Works out to this: a series join adds impedances and a parallel join admittances, whichever
  // was asked for. own only decides whether the sum is inverted at the end.
  const bool sumOf = own ? impedance : !impedance;
  out.push_back({WalkOp::kPushZero});
  most = std::max(most, ++depth);
  for (int i = 0; i < node.count; ++i) {
    const int member = children_[index(node.first + i)];
    const Node& m = nodes_[index(member)];
    if (m.join == Join::kPart) {
      partStep(m.part, sumOf, false);
    } else {
      // The nested join builds its own entry on top of the running sum. parallel(L, series(C, R))
      // in a series arm gives push zero, add L, push zero, add C, add R, invert, add-pop, invert:
      // eight steps and a depth of 2, five steps once fused.
      compileWalk(member, sumOf, depth, most, out);
      out.push_back({WalkOp::kAddPop});
      --depth;
    }
  }
  if (!own) out.push_back({WalkOp::kInvert});
}

void FastLadder::addElements(int at, int from, int to) {
  const Node& node = nodes_[index(at)];
  switch (node.join) {
    case Join::kPart:
      circuit_.elements.push_back({node.part, from, to});
      return;
    case Join::kParallel:
      // The members of a parallel join share both end nodes, so no new node arises at this level.
      for (int i = 0; i < node.count; ++i) {
        addElements(children_[index(node.first + i)], from, to);
      }
      return;
    case Join::kSeries: {
      int start = from;
      for (int i = 0; i < node.count; ++i) {
        // The last member ends on the join's own end, so a chain of k members needs k - 1 new
        // nodes. Three bare parts from node 2 to node 0, with nodeCount at 2, lie between 2-3, 3-4
        // and 4-0.
        const int end = i + 1 == node.count ? to : ++circuit_.nodeCount;
        addElements(children_[index(node.first + i)], start, end);
        start = end;
      }
      return;
    }
  }
}

// Takes the values in the order of parts_, as addNode laid them out. Surplus values are ignored,
// and a shorter list leaves the remaining parts at their former values.
void FastLadder::setValues(std::span<const double> values) {
  const std::size_t count = std::min(values.size(), values_.size());
  std::copy_n(values.begin(), count, values_.begin());
  for (std::size_t i = 0; i < values_.size(); ++i) {
    // The inverses must be ready before the steps and branches below read them. Dividing once here
    // spares the grid loops a division per part and frequency.
    inverses_[i] = 1.0 / values_[i];
  }
  const auto numberOf = [&](const WalkStep& step) {
    // Steps that carry no part, such as invert or add-pop, get a 0 that their operation doesn't
    // use.
    return step.part < 0  ? 0.0
           : step.inverse ? inverses_[index(step.part)]
                          : values_[index(step.part)];
  };
  for (std::size_t j = 0; j < walk_.size(); ++j) {
    walkValues_[j] = numberOf(walk_[j]);
  }
  for (std::size_t j = 0; j < networkSteps_.size(); ++j) {
    networkValues_[j] = numberOf(networkSteps_[j]);
  }
  for (std::size_t i = 0; i < branches_.size(); ++i) {
    Branch& branch = branches_[i];
    branch.p = branch.pPart >= 0 ? values_[index(branch.pPart)] : 0.0;
    branch.q = branch.qPart >= 0 ? inverses_[index(branch.qPart)] : 0.0;
    // q and qValue describe the same part in two forms: the fast loops multiply by q, the exact
    // ones divide by ω·qValue. For a missing part, 0 and infinity both make the term vanish.
    branch.qValue = branch.qPart >= 0 ? values_[index(branch.qPart)]
                                      : std::numeric_limits<double>::infinity();
    // steps_ is either empty or as long as branches_, so this test only asks whether simple steps
    // exist.
    if (i < steps_.size()) {
      steps_[i].p = branch.p;
      steps_[i].q = branch.q;
      steps_[i].qValue = branch.qValue;
    }
  }
}

// The impedance of a lossless node without its j. A part that isn't an inductor is treated as a
// capacitor, so it may be called only when the ladder has no resistor.
double FastLadder::reactance(int at, double omega, double inverseOmega) const {
  const Node& node = nodes_[index(at)];
  switch (node.join) {
    case Join::kPart:
      return parts_[index(node.part)].kind == PartKind::kInductor
                 ? omega * values_[index(node.part)]
                 : -inverseOmega * inverses_[index(node.part)];
    case Join::kSeries: {
      double sum = 0;
      for (int i = 0; i < node.count; ++i) {
        sum += reactance(children_[index(node.first + i)], omega, inverseOmega);
      }
      return sum;
    }
    case Join::kParallel:
      // Passes the same node to susceptance, which sums the members of a parallel join directly,
      // so the two functions can't call each other endlessly on one node.
      return -1.0 / susceptance(at, omega, inverseOmega);
  }
  return 0;
}

// The counterpart of reactance with the roles exchanged: capacitors are proportional to ω,
// parallel joins are summed, and a series join is -1 over its reactance.
double FastLadder::susceptance(int at, double omega,
                               double inverseOmega) const {
  const Node& node = nodes_[index(at)];
  switch (node.join) {
    case Join::kPart:
      return parts_[index(node.part)].kind == PartKind::kCapacitor
                 ? omega * values_[index(node.part)]
                 : -inverseOmega * inverses_[index(node.part)];
    case Join::kParallel: {
      double sum = 0;
      for (int i = 0; i < node.count; ++i) {
        sum +=
            susceptance(children_[index(node.first + i)], omega, inverseOmega);
      }
      return sum;
    }
    case Join::kSeries:
      return -1.0 / reactance(at, omega, inverseOmega);
  }
  return 0;
}

// Chooses the fastest form the constructor could build. The loss is 1/|S21|² and the reflected
// ratio |S11|²/|S21|², both as power ratios, not dB. The other three spans must be at least as
// long as omega, and inverseOmega must hold 1/ω: the recursive general walk divides for itself, so
// other values would make the paths disagree.
void FastLadder::evaluate(std::span<const double> omega,
                          std::span<const double> inverseOmega,
                          std::span<double> loss, std::span<double> reflected) {
  if (!steps_.empty()) {
    blockChain(steps_.data(), steps_.size(), omega.data(), inverseOmega.data(),
               omega.size(), rSource_, rLoad_, loss.data(), reflected.data());
  } else if (lossless_) {
    evaluateLossless(omega, inverseOmega, loss, reflected);
  } else if (!walk_.empty()) {
    walkProgramChain(walk_.data(), walk_.size(), walkValues_.data(),
                     omega.data(), inverseOmega.data(), omega.size(), rSource_,
                     rLoad_, loss.data(), reflected.data());
  } else {
    evaluateGeneral(omega, loss, reflected);
  }
}

// Gives the same ratios without the compiled network programs, going through the recursive walks
// instead, as a reference for them. It forms the inverse frequencies itself.
void FastLadder::evaluateWalked(std::span<const double> omega,
                                std::span<double> loss,
                                std::span<double> reflected) {
  if (!lossless_) {
    evaluateGeneral(omega, loss, reflected);
    return;
  }
  std::vector<double> inverse(omega.size());
  for (std::size_t i = 0; i < omega.size(); ++i) inverse[i] = 1.0 / omega[i];
  if (!steps_.empty()) {
    // Every branch one step: the steps are the walk.
    blockChain(steps_.data(), steps_.size(), omega.data(), inverse.data(),
               omega.size(), rSource_, rLoad_, loss.data(), reflected.data());
    return;
  }
  // The last argument makes evaluateLossless pass over its compiled spans even when they exist.
  evaluateLossless(omega, inverse, loss, reflected, true);
}

// Evaluates one frequency without filling a block of eight or sixteen lanes. The frequency must
// not be zero, since 1/ω is taken at once.
FastLadder::Ratios FastLadder::at(double hertz) {
  const double omega = 2.0 * std::numbers::pi * hertz;
  const double inverseOmega = 1.0 / omega;
  Ratios ratios;
  if (steps_.empty()) {
    if (!walk_.empty()) {
      // One frequency: the walk itself, whose bits the steps give.
      evaluateGeneral(std::span(&omega, 1), std::span(&ratios.loss, 1),
                      std::span(&ratios.reflected, 1));
      return ratios;
    }
    // Reached without simple steps and without a compiled walk, so evaluate goes on to
    // evaluateLossless or evaluateGeneral with spans of length 1.
    evaluate(std::span(&omega, 1), std::span(&inverseOmega, 1),
             std::span(&ratios.loss, 1), std::span(&ratios.reflected, 1));
    return ratios;
  }
  // One frequency: the same steps as a block's lane, in scalars.
  double a = 1, b = 0, c = 0, d = 1;
  for (const LosslessStep& step : steps_) {
    // The operations and their grouping follow blockChain, so a change in one has to be made in
    // the other to keep single points equal to sweeps.
    double x = omega * step.p - inverseOmega * step.q;
    if (step.inverted) x = -1.0 / x;
    if (step.series) {
      b += a * x;
      d -= c * x;
    } else {
      a -= b * x;
      c += d * x;
    }
  }
  const double rs = rSource_;
  const double rl = rLoad_;
  const double rsrl = rs * rl;
  const double scale = 1.0 / (4.0 * rsrl);
  const double forwardReal = a * rl;
  const double backwardReal = d * rs;
  const double ci = c * rsrl;
  const double deltaReal = forwardReal + backwardReal;
  const double deltaImag = b + ci;
  const double nReal = forwardReal - backwardReal;
  const double nImag = b - ci;
  // With rs = rl = 50 and one series inductor of reactance 50, b = 50 and Δ = 100 + 50j. The loss
  // is 12500/10000 = 1.25 and the reflected ratio 2500/10000 = 0.25.
  ratios.loss = (deltaReal * deltaReal + deltaImag * deltaImag) * scale;
  ratios.reflected = (nReal * nReal + nImag * nImag) * scale;
  return ratios;
}

// The chain A = a, B = j·b, C = j·c, D = d, one branch at a time over all
// the frequencies: the loops below are plain array arithmetic that the
// compiler turns into vector instructions.
// The steps of one network over the grid, in the walk's real arithmetic
// (reactance and susceptance): a part's ω·value or -(1/ω)·inverse, a
// join's sum from 0 in member order, -1 over the sum for a join of the
// other kind.
void FastLadder::networkImmittance(std::size_t first, std::size_t count,
                                   const double* w, const double* iw,
                                   std::size_t n, double* x) {
  // The stack is a flat array of rows, one row of n frequencies per entry. It only grows, so
  // repeated sweeps of one size allocate once; the pointer below is taken after the resize, which
  // may move the data.
  if (networkStack_.size() < kMostWalkDepth * n) {
    networkStack_.resize(kMostWalkDepth * n);
  }
  double* const stack = networkStack_.data();
  std::size_t top = 0;  // rows in use
  for (std::size_t j = first; j < first + count; ++j) {
    const double v = networkValues_[j];
    double* const row = stack + top * n;  // the next row
    // With an empty stack this falls back on the first row, so that no pointer before the array is
    // formed. The cases that use it run only after a push.
    double* const last = top > 0 ? stack + (top - 1) * n : stack;  // the top
    switch (networkSteps_[j].op) {
      case WalkOp::kPushZero:
        std::fill_n(row, n, 0.0);
        ++top;
        break;
      case WalkOp::kPushImaginary:
        for (std::size_t i = 0; i < n; ++i) row[i] = w[i] * v;
        ++top;
        break;
      case WalkOp::kPushInverseImaginary:
        for (std::size_t i = 0; i < n; ++i) row[i] = -iw[i] * v;
        ++top;
        break;
      case WalkOp::kAddImaginary:
        for (std::size_t i = 0; i < n; ++i) last[i] += w[i] * v;
        break;
      case WalkOp::kAddInverseImaginary:
        for (std::size_t i = 0; i < n; ++i) last[i] += -iw[i] * v;
        break;
      case WalkOp::kAddPop: {
        // The nested sum is the newest row and the enclosing sum the one below it. The popped row
        // is simply overwritten by a later push.
        double* const below = stack + (top - 2) * n;
        for (std::size_t i = 0; i < n; ++i) below[i] += last[i];
        --top;
        break;
      }
      case WalkOp::kInvert:
        // The real counterpart of a complex inversion: the rows hold the factor of j, and 1/(j·x)
        // = j·(-1/x).
        for (std::size_t i = 0; i < n; ++i) last[i] = -1.0 / last[i];
        break;
      default:
        // No resistor in a lossless ladder; the chain takes the branch
        // from x.
        break;
    }
  }
  // A finished program leaves one entry, which lies in the first row.
  std::copy_n(stack, n, x);
}

// Takes the branches in the outer loop and the frequencies in the inner ones, so the choice of a
// branch's form is made once per branch and not once per point.
void FastLadder::evaluateLossless(std::span<const double> omega,
                                  std::span<const double> inverseOmega,
                                  std::span<double> loss,
                                  std::span<double> reflected, bool walked) {
  const std::size_t n = omega.size();
  // The four arrays are resized together, so the size of a_ speaks for all of them. A shorter grid
  // later uses just their first n entries.
  if (a_.size() < n) {
    a_.resize(n);
    b_.resize(n);
    c_.resize(n);
    d_.resize(n);
  }
  double* const a = a_.data();
  double* const b = b_.data();
  double* const c = c_.data();
  double* const d = d_.data();
  const double* const w = omega.data();
  const double* const iw = inverseOmega.data();
  // The buffers still hold the previous sweep, so the chain is set back to the identity before the
  // first branch.
  std::fill_n(a, n, 1.0);
  std::fill_n(b, n, 0.0);
  std::fill_n(c, n, 0.0);
  std::fill_n(d, n, 1.0);
  for (const Branch& branch : branches_) {
    const double p = branch.p;
    const double q = branch.q;
    switch (branch.step) {
      case Step::kUniform:
        if (branch.series) {
          for (std::size_t i = 0; i < n; ++i) {
            // The simple forms use the same arithmetic as blockChain. They're needed here because
            // one branch with a deeper network sends the whole ladder down this path.
            const double x = w[i] * p - iw[i] * q;
            b[i] += a[i] * x;
            d[i] -= c[i] * x;
          }
        } else {
          for (std::size_t i = 0; i < n; ++i) {
            const double y = w[i] * p - iw[i] * q;
            a[i] -= b[i] * y;
            c[i] += d[i] * y;
          }
        }
        break;
      case Step::kInverted:
        if (branch.series) {
          for (std::size_t i = 0; i < n; ++i) {
            // The difference is 0 where the LC resonates, and the quotient is then infinite: a
            // parallel LC in a series arm blocks at that frequency.
            const double x = -1.0 / (w[i] * p - iw[i] * q);
            b[i] += a[i] * x;
            d[i] -= c[i] * x;
          }
        } else {
          for (std::size_t i = 0; i < n; ++i) {
            const double y = -1.0 / (w[i] * p - iw[i] * q);
            a[i] -= b[i] * y;
            c[i] += d[i] * y;
          }
        }
        break;
      case Step::kNetwork:
        // An empty span list means the program was too deep for the stack; that case and a walked
        // evaluation both use the recursion below.
        if (!walked && !networkSpans_.empty()) {
          if (networkX_.size() < n) networkX_.resize(n);
          double* const x = networkX_.data();
          // The position comes from the element's address, so the loop must run over branches_ by
          // reference. A copied element would give a meaningless difference.
          const auto [first, count] = networkSpans_[static_cast<std::size_t>(
              &branch - branches_.data())];
          // x receives the reactance for a series arm and the susceptance for a shunt arm, because
          // the constructor compiled the program for the branch's own direction.
          networkImmittance(first, count, w, iw, n, x);
          if (branch.series) {
            for (std::size_t i = 0; i < n; ++i) {
              b[i] += a[i] * x[i];
              d[i] -= c[i] * x[i];
            }
          } else {
            for (std::size_t i = 0; i < n; ++i) {
              a[i] -= b[i] * x[i];
              c[i] += d[i] * x[i];
            }
          }
          break;
        }
        for (std::size_t i = 0; i < n; ++i) {
          if (branch.series) {
            // The tree is walked anew at each frequency, which is slower than the row program but
            // isn't bound by a stack size fixed in advance.
            const double x = reactance(branch.root, w[i], iw[i]);
            b[i] += a[i] * x;
            d[i] -= c[i] * x;
          } else {
            const double y = susceptance(branch.root, w[i], iw[i]);
            a[i] -= b[i] * y;
            c[i] += d[i] * y;
          }
        }
        break;
    }
  }
  const double rs = rSource_;
  const double rl = rLoad_;
  const double rsrl = rs * rl;
  const double scale = 1.0 / (4.0 * rsrl);
  double* const out = loss.data();
  double* const back = reflected.data();
  for (std::size_t i = 0; i < n; ++i) {
    // From here on it is the ending of blockChain in scalars, with the same products in the same
    // order.
    const double forwardReal = a[i] * rl;
    const double backwardReal = d[i] * rs;
    const double bi = b[i];
    const double ci = c[i] * rsrl;
    const double deltaReal = forwardReal + backwardReal;
    const double deltaImag = bi + ci;
    const double nReal = forwardReal - backwardReal;
    const double nImag = bi - ci;
    out[i] = (deltaReal * deltaReal + deltaImag * deltaImag) * scale;
    back[i] = (nReal * nReal + nImag * nImag) * scale;
  }
}

namespace {

// A complex number with written-out arithmetic: no library calls for
// the special cases of infinities, which a chain of finite parts never
// meets.
struct Cx {
  // Both parts start at 0, so a plain Cx is a ready start for a sum or for the chain's B and C.
  double re = 0;
  double im = 0;
};
Cx operator+(Cx a, Cx b) { return {a.re + b.re, a.im + b.im}; }
Cx operator-(Cx a, Cx b) { return {a.re - b.re, a.im - b.im}; }
Cx operator*(Cx a, Cx b) {
  return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
Cx operator*(Cx a, double k) { return {a.re * k, a.im * k}; }
// The conjugate over the squared magnitude: 3 + 4j has the norm 25 and gives 0.12 - 0.16j. A zero
// argument gives 0/0, so NaN and not infinity.
Cx reciprocal(Cx a) {
  const double norm = a.re * a.re + a.im * a.im;
  return {a.re / norm, -a.im / norm};
}

// Impedance and admittance of a network of any parts at ω, member by
// member; a part's own impedance or admittance takes the inverse of its
// value, so only a join's inversion divides.
struct GeneralWalk {
  // The fields refer to the ladder's own arrays and copy nothing. A walk is made on the stack for
  // one call and mustn't outlive a change to those arrays.
  const std::vector<Part>& parts;
  std::span<const double> values;
  std::span<const double> inverses;
  std::span<const int> children;

  template <typename NodeT>
  Cx impedance(const std::vector<NodeT>& nodes, int at, double omega,
               double inverseOmega) const {
    const NodeT& node = nodes[index(at)];
    switch (node.join) {
      case Join::kPart: {
        const std::size_t p = index(node.part);
        switch (parts[p].kind) {
          case PartKind::kInductor:
            return {0.0, omega * values[p]};
          case PartKind::kCapacitor:
            // The sign comes from 1/j = -j. The value's inverse was formed in setValues, so no
            // division is needed here.
            return {0.0, -inverseOmega * inverses[p]};
          case PartKind::kResistor:
            return {values[p], 0.0};
        }
        return {};
      }
      case Join::kSeries: {
        // Starts at 0 and adds the first member too, which the compiled steps repeat with their
        // push of zero.
        Cx sum;
        for (int i = 0; i < node.count; ++i) {
          sum = sum + impedance(nodes, children[index(node.first + i)], omega,
                                inverseOmega);
        }
        return sum;
      }
      case Join::kParallel:
        // Asks for the admittance of the same node, which adds the members up, and turns the sum
        // over once.
        return reciprocal(admittance(nodes, at, omega, inverseOmega));
    }
    return {};
  }

  template <typename NodeT>
  Cx admittance(const std::vector<NodeT>& nodes, int at, double omega,
                double inverseOmega) const {
    const NodeT& node = nodes[index(at)];
    switch (node.join) {
      case Join::kPart: {
        const std::size_t p = index(node.part);
        switch (parts[p].kind) {
          case PartKind::kInductor:
            // The dual of the capacitor's impedance: 1/(jωL) = -j·(1/ω)·(1/L).
            return {0.0, -inverseOmega * inverses[p]};
          case PartKind::kCapacitor:
            return {0.0, omega * values[p]};
          case PartKind::kResistor:
            return {inverses[p], 0.0};
        }
        return {};
      }
      case Join::kParallel: {
        Cx sum;
        for (int i = 0; i < node.count; ++i) {
          sum = sum + admittance(nodes, children[index(node.first + i)], omega,
                                 inverseOmega);
        }
        return sum;
      }
      case Join::kSeries:
        return reciprocal(impedance(nodes, at, omega, inverseOmega));
    }
    return {};
  }
};

// An immittance and its derivative in s.
struct Slope {
  // The two fields travel together through sums and inversions, so Δ and its derivative come from
  // one pass, with no difference quotient.
  Cx value;
  Cx slope;
};

// The same walk at a complex s, with the derivative of every immittance
// carried beside it: d(1/y)/ds = -y'/y².
struct SlopeWalk {
  const std::vector<Part>& parts;
  std::span<const double> values;
  std::span<const double> inverses;
  std::span<const int> children;
  Cx s;
  // Formed once per frequency by the caller; both must match s, as nothing here checks them.
  Cx inverse;         // 1/s
  Cx inverseSquared;  // 1/s²

  // The slope is -y'·(1/y)², which reuses the inverse just found. For y = 2 and y' = 3 the value
  // is 0.5 and the slope -3·0.25 = -0.75.
  static Slope inverted(const Slope& x) {
    const Cx value = reciprocal(x.value);
    return {value, x.slope * (value * value) * -1.0};
  }

  template <typename NodeT>
  Slope impedance(const std::vector<NodeT>& nodes, int at) const {
    const NodeT& node = nodes[index(at)];
    switch (node.join) {
      case Join::kPart: {
        const std::size_t p = index(node.part);
        switch (parts[p].kind) {
          case PartKind::kInductor:
            // s·L has the constant slope L.
            return {s * values[p], {values[p], 0.0}};
          case PartKind::kCapacitor:
            // 1/(s·C) has the slope -1/(s²·C). There is no separate minus in the value: s is
            // complex here, and 1/s brings its own sign.
            return {inverse * inverses[p], inverseSquared * -inverses[p]};
          case PartKind::kResistor:
            // A resistance doesn't depend on s, so its slope is the empty Cx, 0.
            return {{values[p], 0.0}, {}};
        }
        return {};
      }
      case Join::kSeries: {
        Slope sum;
        for (int i = 0; i < node.count; ++i) {
          const Slope z = impedance(nodes, children[index(node.first + i)]);
          sum = {sum.value + z.value, sum.slope + z.slope};
        }
        return sum;
      }
      case Join::kParallel:
        return inverted(admittance(nodes, at));
    }
    return {};
  }

  template <typename NodeT>
  Slope admittance(const std::vector<NodeT>& nodes, int at) const {
    const NodeT& node = nodes[index(at)];
    switch (node.join) {
      case Join::kPart: {
        const std::size_t p = index(node.part);
        switch (parts[p].kind) {
          case PartKind::kInductor:
            // The dual case: 1/(s·L) with the slope -1/(s²·L).
            return {inverse * inverses[p], inverseSquared * -inverses[p]};
          case PartKind::kCapacitor:
            return {s * values[p], {values[p], 0.0}};
          case PartKind::kResistor:
            return {{inverses[p], 0.0}, {}};
        }
        return {};
      }
      case Join::kParallel: {
        Slope sum;
        for (int i = 0; i < node.count; ++i) {
          const Slope y = admittance(nodes, children[index(node.first + i)]);
          sum = {sum.value + y.value, sum.slope + y.slope};
        }
        return sum;
      }
      case Join::kSeries:
        return inverted(impedance(nodes, at));
    }
    return {};
  }
};

}  // namespace

FastLadder::ChainSlope FastLadder::chainAt(std::complex<double> frequency,
                                           bool reflection) const {
  // walk_ is empty for a lossless ladder and for one nested too deeply; both go through the
  // recursive form, which gives the same quantities.
  if (walk_.empty()) return chainAtWalked(frequency, reflection);
  // The walk's steps on a stack of immittances with their slopes, each
  // operation the SlopeWalk's, in its order.
  const Cx s{frequency.real(), frequency.imag()};
  // s may lie anywhere in the complex plane except at 0, where this inverse doesn't exist.
  const Cx inverse = reciprocal(s);
  const Cx inverseSquared = inverse * inverse;
  Slope stack[kMostWalkDepth];
  std::size_t top = 0;
  Cx a{1, 0}, b, c, d{1, 0};
  Cx da, db, dc, dd;
  for (std::size_t j = 0; j < walk_.size(); ++j) {
    const double v = walkValues_[j];
    // A part's immittance and slope as the SlopeWalk forms them.
    Slope part;
    // The first switch only forms the part's immittance, the second one moves the stack. Steps
    // named imaginary hold s·v in general, which is j·ω·v only on the frequency axis. For steps
    // without a part the value stays 0 and unused.
    switch (walk_[j].op) {
      case WalkOp::kPushReal:
      case WalkOp::kAddReal:
      case WalkOp::kZeroPlusReal:
        part = {{v, 0.0}, {}};
        break;
      case WalkOp::kPushImaginary:
      case WalkOp::kAddImaginary:
      case WalkOp::kZeroPlusImaginary:
        part = {s * v, {v, 0.0}};
        break;
      case WalkOp::kPushInverseImaginary:
      case WalkOp::kAddInverseImaginary:
      case WalkOp::kZeroPlusInverseImaginary:
        part = {inverse * v, inverseSquared * -v};
        break;
      default:
        break;
    }
    switch (walk_[j].op) {
      case WalkOp::kPushZero:
        // An empty Slope: a join's sum starts with both value and slope at 0.
        stack[top++] = {};
        break;
      case WalkOp::kPushReal:
      case WalkOp::kPushImaginary:
      case WalkOp::kPushInverseImaginary:
        stack[top++] = part;
        break;
      case WalkOp::kAddReal:
      case WalkOp::kAddImaginary:
      case WalkOp::kAddInverseImaginary: {
        Slope& sum = stack[top - 1];
        sum = {sum.value + part.value, sum.slope + part.slope};
        break;
      }
      case WalkOp::kZeroPlusReal:
      case WalkOp::kZeroPlusImaginary:
      case WalkOp::kZeroPlusInverseImaginary: {
        const Slope zero;
        stack[top++] = {zero.value + part.value, zero.slope + part.slope};
        break;
      }
      case WalkOp::kInvertAddPop: {
        const Slope y = SlopeWalk::inverted(stack[--top]);
        Slope& sum = stack[top - 1];
        sum = {sum.value + y.value, sum.slope + y.slope};
        break;
      }
      case WalkOp::kAddPop: {
        // The reference points at a slot already popped, which stays intact because nothing is
        // pushed before it's read.
        const Slope& y = stack[--top];
        Slope& sum = stack[top - 1];
        sum = {sum.value + y.value, sum.slope + y.slope};
        break;
      }
      case WalkOp::kInvert:
        stack[top - 1] = SlopeWalk::inverted(stack[top - 1]);
        break;
      case WalkOp::kSeries: {
        const Slope& x = stack[--top];
        // The product rule for B = A·Z + B: the slope gains A'·Z + A·Z'. Series steps leave a, c
        // and their slopes unchanged, so the values read here are still those before the branch.
        db = db + da * x.value + a * x.slope;
        dd = dd + dc * x.value + c * x.slope;
        b = b + a * x.value;
        d = d + c * x.value;
        break;
      }
      case WalkOp::kShunt: {
        const Slope& x = stack[--top];
        da = da + db * x.value + b * x.slope;
        dc = dc + dd * x.value + d * x.slope;
        a = a + b * x.value;
        c = c + d * x.value;
        break;
      }
    }
  }
  // Turning the sign of rs changes a·rl + b + c·rs·rl + d·rs into a·rl + b - c·rs·rl - d·rs. That
  // is forward minus backward, the numerator of the reflection, so one formula serves both.
  const double rs = reflection ? -rSource_ : rSource_;
  const double rl = rLoad_;
  const Cx value = a * rl + b + c * (rs * rl) + d * rs;
  // The terminations are constants, so the derivative of Δ has the same form with the four slopes
  // in place of the values.
  const Cx slope = da * rl + db + dc * (rs * rl) + dd * rs;
  return {{value.re, value.im}, {slope.re, slope.im}};
}

FastLadder::ChainSlope FastLadder::chainAtWalked(std::complex<double> frequency,
                                                 bool reflection) const {
  const Cx s{frequency.real(), frequency.imag()};
  const Cx inverse = reciprocal(s);
  // inverse·inverse gives the 1/s² that the slopes of the capacitive and inductive terms need.
  const SlopeWalk walk{parts_, values_, inverses_,        children_,
                       s,      inverse, inverse * inverse};
  Cx a{1, 0}, b, c, d{1, 0};
  Cx da, db, dc, dd;
  for (const Branch& branch : branches_) {
    Slope x;
    // A lossy ladder has no simple steps, since the constructor classifies only lossless ones, so
    // all its branches take this way.
    if (branch.step == Step::kNetwork) {
      x = branch.series ? walk.impedance(nodes_, branch.root)
                        : walk.admittance(nodes_, branch.root);
    } else {
      // s·p + q/s, or 1 over it.
      x = {s * branch.p + inverse * branch.q,
           Cx{branch.p, 0} - walk.inverseSquared * branch.q};
      // A plain 1/x without the minus of the real loops: here the j is part of the complex number
      // and not left out.
      if (branch.step == Step::kInverted) x = SlopeWalk::inverted(x);
    }
    if (branch.series) {
      // B += A·Z, D += C·Z.
      db = db + da * x.value + a * x.slope;
      dd = dd + dc * x.value + c * x.slope;
      b = b + a * x.value;
      d = d + c * x.value;
    } else {
      // A += B·Y, C += D·Y.
      da = da + db * x.value + b * x.slope;
      dc = dc + dd * x.value + d * x.slope;
      a = a + b * x.value;
      c = c + d * x.value;
    }
  }
  const double rs = reflection ? -rSource_ : rSource_;
  const double rl = rLoad_;
  const Cx value = a * rl + b + c * (rs * rl) + d * rs;
  const Cx slope = da * rl + db + dc * (rs * rl) + dd * rs;
  return {{value.re, value.im}, {slope.re, slope.im}};
}

void FastLadder::evaluateGeneral(std::span<const double> omega,
                                 std::span<double> loss,
                                 std::span<double> reflected) const {
  // Goes through the whole node tree at each frequency. It handles any mix of parts and any depth,
  // and it fixes the order of operations that the compiled steps copy.
  const GeneralWalk walk{parts_, values_, inverses_, children_};
  const double rs = rSource_;
  const double rl = rLoad_;
  const double scale = 1.0 / (4.0 * rs * rl);
  for (std::size_t i = 0; i < omega.size(); ++i) {
    const double w = omega[i];
    // Divided here as 1.0 / ω; callers of evaluate must form their inverse frequencies the same
    // way for the kernel to give the same bits.
    const double iw = 1.0 / w;
    Cx a{1, 0}, b, c, d{1, 0};
    for (const Branch& branch : branches_) {
      if (branch.series) {
        const Cx z = walk.impedance(nodes_, branch.root, w, iw);
        b = a * z + b;
        d = c * z + d;
      } else {
        const Cx y = walk.admittance(nodes_, branch.root, w, iw);
        a = a + b * y;
        c = c + d * y;
      }
    }
    const Cx forward = a * rl + b;
    // RL is applied before Rs, and D is added in between. Rearranging this would break the
    // agreement with walkProgramChain.
    const Cx backward = (c * rl + d) * rs;
    const Cx delta = forward + backward;
    const Cx n = forward - backward;
    loss[i] = (delta.re * delta.re + delta.im * delta.im) * scale;
    reflected[i] = (n.re * n.re + n.im * n.im) * scale;
  }
}

// THE GENERAL EVALUATOR'S DIGITS
//
// ladderResponse computes each part's immittance in std::complex
// arithmetic: s·L, 1/(s·C) and so on with s = jω. For a lossless part the
// real part of each is zero, so its imaginary part is one real product or
// one quotient, -1/(ω·C), and the chain's complex products and sums reduce
// to the real ones below, each rounded as the complex one is. The walks
// follow exactImpedance and exactAdmittance of ladder_response.cpp member
// by member, and the lossy walk uses the same std::complex operations, so
// every intermediate value is the one the general evaluator holds.

double FastLadder::exactReactance(int at, double omega) const {
  // Takes only lossless nodes, like reactance, but divides by ω·value where reactance multiplies
  // two stored inverses. The results can differ in the last digit.
  const Node& node = nodes_[index(at)];
  switch (node.join) {
    case Join::kPart:
      return parts_[index(node.part)].kind == PartKind::kInductor
                 ? omega * values_[index(node.part)]
                 : -1.0 / (omega * values_[index(node.part)]);
    case Join::kSeries: {
      double sum = 0;
      for (int i = 0; i < node.count; ++i) {
        const double x =
            exactReactance(children_[index(node.first + i)], omega);
        // The first member is taken as it is, not added to 0, so even the sign of a zero is kept.
        sum = i == 0 ? x : sum + x;
      }
      return sum;
    }
    case Join::kParallel:
      return -1.0 / exactSusceptance(at, omega);
  }
  return 0;
}

double FastLadder::exactSusceptance(int at, double omega) const {
  const Node& node = nodes_[index(at)];
  switch (node.join) {
    case Join::kPart:
      // The dual of the walk above: a capacitor gives ω·C and an inductor -1/(ω·L), with the
      // quotient rounded once after the product.
      return parts_[index(node.part)].kind == PartKind::kCapacitor
                 ? omega * values_[index(node.part)]
                 : -1.0 / (omega * values_[index(node.part)]);
    case Join::kParallel: {
      double sum = 0;
      for (int i = 0; i < node.count; ++i) {
        const double y =
            exactSusceptance(children_[index(node.first + i)], omega);
        sum = i == 0 ? y : sum + y;
      }
      return sum;
    }
    case Join::kSeries:
      return -1.0 / exactReactance(at, omega);
  }
  return 0;
}

std::complex<double> FastLadder::exactImpedance(int at,
                                                std::complex<double> s) const {
  // Used for ladders with resistors. It stays in std::complex because its division may round
  // differently from the written-out reciprocal of Cx.
  const Node& node = nodes_[index(at)];
  switch (node.join) {
    case Join::kPart: {
      const double value = values_[index(node.part)];
      switch (parts_[index(node.part)].kind) {
        case PartKind::kInductor:
          return s * value;
        case PartKind::kCapacitor:
          return 1.0 / (s * value);
        case PartKind::kResistor:
          return value;
      }
      return 0.0;
    }
    case Join::kSeries: {
      std::complex<double> total = 0.0;
      for (int i = 0; i < node.count; ++i) {
        const std::complex<double> z =
            exactImpedance(children_[index(node.first + i)], s);
        // As in the real walk, a join starts with its first member and not with a sum from 0.
        total = i == 0 ? z : total + z;
      }
      return total;
    }
    case Join::kParallel:
      // The inversion stays on the same node: exactAdmittance adds up the members of the parallel
      // join, and this divides once.
      return 1.0 / exactAdmittance(at, s);
  }
  return 0.0;
}

std::complex<double> FastLadder::exactAdmittance(int at,
                                                 std::complex<double> s) const {
  // The dual of exactImpedance: parallel joins are summed, and a series join is 1 over its
  // impedance.
  const Node& node = nodes_[index(at)];
  switch (node.join) {
    case Join::kPart: {
      const double value = values_[index(node.part)];
      switch (parts_[index(node.part)].kind) {
        case PartKind::kInductor:
          return 1.0 / (s * value);
        case PartKind::kCapacitor:
          return s * value;
        case PartKind::kResistor:
          return 1.0 / value;
      }
      return 0.0;
    }
    case Join::kParallel: {
      std::complex<double> total = 0.0;
      for (int i = 0; i < node.count; ++i) {
        const std::complex<double> y =
            exactAdmittance(children_[index(node.first + i)], s);
        total = i == 0 ? y : total + y;
      }
      return total;
    }
    case Join::kSeries:
      return 1.0 / exactImpedance(at, s);
  }
  return 0.0;
}

// Returns Δ itself, not a ratio, so the caller can derive dB or power from one result. hertz must
// not be zero.
std::complex<double> FastLadder::exactDelta(double hertz) const {
  const double omega = 2.0 * std::numbers::pi * hertz;
  const double rs = rSource_;
  const double rl = rLoad_;
  if (lossless_) {
    double a = 1, b = 0, c = 0, d = 1;
    for (const Branch& branch : branches_) {
      double x = 0;
      switch (branch.step) {
        case Step::kUniform:
          // The same expression as a lane of exactBlockChain, so for a ladder of simple steps
          // deltas and this method agree.
          x = omega * branch.p - 1.0 / (omega * branch.qValue);
          break;
        case Step::kInverted:
          // The whole difference is formed first and then inverted, with -1 for the j left out.
          x = -1.0 / (omega * branch.p - 1.0 / (omega * branch.qValue));
          break;
        case Step::kNetwork:
          x = branch.series ? exactReactance(branch.root, omega)
                            : exactSusceptance(branch.root, omega);
          break;
      }
      if (branch.series) {
        b += a * x;
        d -= c * x;
      } else {
        a -= b * x;
        c += d * x;
      }
    }
    // Shared with exactBlockChain, so the rounding of the last sums can't drift apart between the
    // two.
    return chainDelta(a, b, c, d, rs, rl);
  }
  // The general evaluator's own chain, operation for operation.
  using Complex = std::complex<double>;
  // s = jω with a real part of exactly 0.
  const Complex s(0.0, omega);
  Complex a = 1.0, b = 0.0, c = 0.0, d = 1.0;
  for (const Branch& branch : branches_) {
    if (branch.series) {
      const Complex z = exactImpedance(branch.root, s);
      b = a * z + b;
      d = c * z + d;
    } else {
      const Complex y = exactAdmittance(branch.root, s);
      a = a + b * y;
      c = c + d * y;
    }
  }
  const Complex forward = a * rl + b;
  // Formed as C·Rs·RL + D·Rs, unlike the factored form in evaluateGeneral, since this follows
  // another evaluator's digits.
  const Complex backward = c * rs * rl + d * rs;
  return forward + backward;
}

// Fills as many entries as both spans have room for and leaves the rest of out untouched.
void FastLadder::deltas(std::span<const double> hertz,
                        std::span<std::complex<double>> out) const {
  const std::size_t n = std::min(hertz.size(), out.size());
  if (!steps_.empty()) {
    exactBlockChain(steps_.data(), steps_.size(), hertz.data(), n, rSource_,
                    rLoad_, out.data());
    return;
  }
  // Lossy ladders and those with a deeper network have no block form of this arithmetic and go one
  // frequency at a time.
  for (std::size_t i = 0; i < n; ++i) out[i] = exactDelta(hertz[i]);
}

// S21 is 2·√(Rs·RL)/Δ. With both ends at 50, Δ = 100 gives 0 dB and Δ = 200 gives 20·log10(0.5),
// about -6.02 dB.
double FastLadder::s21DbOf(std::complex<double> delta) const {
  const double rs = rSource_;
  const double rl = rLoad_;
  return 20.0 * std::log10(std::abs(2.0 * std::sqrt(rs * rl) / delta));
}

// The same quantity as a power ratio, without root or logarithm: std::norm is already the squared
// magnitude. Between ends of 50, Δ = 200 gives 10000/40000 = 0.25.
double FastLadder::s21PowerOf(std::complex<double> delta) const {
  return 4.0 * rSource_ * rLoad_ / std::norm(delta);
}

void FastLadder::s21Db(std::span<const double> hertz,
                       std::span<double> out) const {
  const std::size_t n = std::min(hertz.size(), out.size());
  std::vector<std::complex<double>> delta(n);
  // Δ goes through a temporary array, so that lossless ladders of simple steps get the block form;
  // first(n) cuts the input to the length that out can hold.
  deltas(hertz.first(n), delta);
  for (std::size_t i = 0; i < n; ++i) out[i] = s21DbOf(delta[i]);
}

}  // namespace korvel
