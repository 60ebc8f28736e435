#include "base/WorkerThread.h"

#include "base/MainThreadWait.h"

void TWorkerThread::ExchangeOnMainThread()
{
    RunOnMainThread([this] { DataExchange(); });
}

void TWorkerThread::EndWorker()
{
    StopThreadProcessingEvents(*this);
    handOver.WorkerJoined();
}
