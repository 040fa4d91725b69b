/*
 * Every thread gets the one process-wide stored result, which is Initialized until a test stores
 * another.
 */
#include "ComApartment.h"

#include <atomic>

namespace {
std::atomic<ComApartment::Result> s_result{ComApartment::Result::Initialized};
}

ComApartment::Result ComApartment::initializeForThread()
{
    return s_result.load();
}

void ComApartment::uninitializeForThread() {}

void ComApartment::setResultForTesting(Result result)
{
    s_result.store(result);
}
