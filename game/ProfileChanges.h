#pragma once
// What a change of the local profile promises when its save fails: nothing of it stays. The failure
// type the screens recognise, and the batch that makes several operations one change.

#include <string>

#include "base/Exceptions.h"
#include "base/Task.h"

// The profile file could not be written. The operation that tried it has been undone: the document
// and its transaction log are as they were before it.
class ProfileSaveException : public base::Exception {
public:
    explicit ProfileSaveException(const std::string& cause) : base::Exception("The profile could not be saved: " + cause) {}
};

// Profile operations that stand or fall together. While a batch is open, the operations change the
// document and log without saving; Commit saves them once. A batch that goes without a successful
// Commit (its save failed, or the flow failed or was cancelled half-way) puts the document back as it
// was when the batch opened. Meant for flows that run to their end without waiting on anything else:
// an unrelated operation made while it is open would be undone with it.
class ProfileChangeBatch {
public:
    virtual ~ProfileChangeBatch() = default;
    // Saves every change made since the batch opened; throws ProfileSaveException, undoing them, when
    // the save fails. A second call does nothing.
    virtual base::Task<> Commit() = 0;
};
