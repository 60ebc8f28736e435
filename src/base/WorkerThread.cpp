#include "base/WorkerThread.h"

#include "base/MainThreadWait.h"

void TWorkerThread::ExchangeOnMainThread()
{
    RunOnMainThread([this] { DataExchange(); });
}

void TWorkerThread::EndWorker()
{
    pace.End(); // a worker in its pause goes on at once, to its end
    StopThreadProcessingEvents(*this);
    handOver.WorkerJoined();
}
