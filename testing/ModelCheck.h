// Comparing a container with a standard container that models it, under a
// long run of random operations.
//
// A test gives a table of operations, each with a weight: an operation draws
// what it needs from the shared generator, does the same to the container and
// to the model, and asserts that their answers agree. After every step the
// test's `agree` compares the two cheaply (a size), and every `fullEvery`
// steps and at the end `agreeFully` compares everything (a walk). The first
// fatal failure ends the run, with the step and the operation's name in its
// message.

#ifndef QUARN_TESTING_MODELCHECK_H_
#define QUARN_TESTING_MODELCHECK_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quarn_test {

struct ModelOperation {
  const char* name;
  double weight;
  std::function<void(std::mt19937& random)> run;
};

struct ModelRun {
  std::uint32_t seed;
  int steps;
  int fullEvery;
};

inline void CompareWithModel(const ModelRun& run, const std::vector<ModelOperation>& operations,
                             const std::function<void()>& agree,
                             const std::function<void()>& agreeFully) {
  std::mt19937 random(run.seed);
  std::vector<double> weights;
  for (const ModelOperation& op : operations) weights.push_back(op.weight);
  std::discrete_distribution<std::size_t> choose(weights.begin(), weights.end());
  for (int step = 0; step < run.steps; ++step) {
    const ModelOperation& op = operations[choose(random)];
    SCOPED_TRACE(testing::Message() << "step " << step << ", " << op.name);
    op.run(random);
    if (testing::Test::HasFatalFailure()) return;
    agree();
    if (testing::Test::HasFatalFailure()) return;
    if (run.fullEvery > 0 && step % run.fullEvery == 0) {
      agreeFully();
      if (testing::Test::HasFatalFailure()) return;
    }
  }
  SCOPED_TRACE("at the end");
  agreeFully();
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_MODELCHECK_H_
