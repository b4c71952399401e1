/*
 * A stateless watch that ignores what it is told and reports nothing due.
 */
#include "term/limit_watch.h"

namespace term {

LimitWatch& NoLimits() {
  class None final : public LimitWatch {
   public:
    void WaitingForKey(bool) override {}
    void KeyCame() override {}
    void Pause(bool) override {}
    int MsUntilDue() const override { return -1; }
    LimitEvent TakeDue() override { return LimitEvent::kNone; }
  };
  // Having no state, one instance can serve every caller.
  static None none;
  return none;
}

}  // namespace term
