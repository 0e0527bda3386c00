/*
 * Installs a handler for SIGINT and SIGTERM that only sets an atomic flag, which the run polls
 * through requested().
 */
#include "cli/Interruption.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> g_requested{false};

extern "C" void onSignal(int)
{
    g_requested.store(true, std::memory_order_relaxed);
}

} // namespace

Interruption::Interruption()
{
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool Interruption::requested()
{
    return g_requested.load(std::memory_order_relaxed);
}
