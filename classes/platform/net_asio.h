// net_asio.h - what the network sources of this folder share: the Asio context and the main-thread
// hand-over. Included by .cpp files of platform only; nothing outside sees Asio.
#pragma once

#include <functional>

#define ASIO_STANDALONE
#define ASIO_NO_DEPRECATED
#include <asio.hpp>

asio::io_context& NetContext();
// Runs AWork at the next NetPoll on the main thread. Any thread.
void NetPost(std::function<void()> AWork);
// Runs AWork at the start of the next NetPoll, before any handler: sockets that spent their budget
// for this poll resume there. Main thread.
void NetResumeNextPoll(std::function<void()> AWork);
bool NetIsMainThread();
// Hooks the context into the event loop when one runs, and keeps the loop waking while sockets wait.
// The sockets call it whenever they start waiting. Main thread.
void NetEnsurePolled();
