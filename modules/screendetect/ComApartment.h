#pragma once

// The per-thread component apartment that the accessibility providers of some desktops need
// before they can be used. Nothing needs one on Linux, so it always succeeds unless a test
// makes it fail.
class ComApartment
{
public:
    enum class Result { Initialized, AlreadyInitializedInOtherMode, Failed };

    static Result initializeForThread();
    // Only after Result::Initialized.
    static void uninitializeForThread();

    static void setResultForTesting(Result result);
};
