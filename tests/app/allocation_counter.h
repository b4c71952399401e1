#pragma once

namespace testing_support {

// Counts calls of operator new from construction until Count(); this test
// program replaces the global operator new to do so.
class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  int Count() const;
};

}  // namespace testing_support
