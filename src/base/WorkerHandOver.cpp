/*
 * A release increment paired with an acquire load, ordering the worker's end.
 */
#include "base/WorkerHandOver.h"

void TWorkerHandOver::WorkerEnds()
{
    count.fetch_add(1, std::memory_order_release);
}

void TWorkerHandOver::WorkerJoined()
{
    count.load(std::memory_order_acquire);
}
