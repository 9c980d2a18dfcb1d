// Who may use a printer's link: one job at a time, in the order of the queue.
//
// PAPPL 1.3.1 can start a second job's thread before the first has marked the printer busy, so
// two jobs may be at work on one printer at once; their frames would interleave on the link and
// spoil both prints. A job takes its turn before its first request and gives it back after its
// last. Of the jobs that want a turn, the oldest goes first, and it also waits for an older job
// PAPPL has started that has not yet asked (a moment at most: it asks, or ends, at once).
#pragma once

#include <pappl/pappl.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>

namespace inkless::app {

class LinkTurns {
  public:
    // Waits for `job`'s turn.
    void take(pappl_job_t* job);
    // Ends the turn `job` took.
    void give_back(pappl_job_t* job);

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::set<int> _asking;      // ids of the jobs waiting for a turn
    std::optional<int> _owner;  // the id of the job whose turn it is
};

// A job's turn on its printer's link, from construction to destruction.
class LinkTurn {
  public:
    LinkTurn(LinkTurns& turns, pappl_job_t* job) : _turns(turns), _job(job) { _turns.take(_job); }
    ~LinkTurn() { _turns.give_back(_job); }
    LinkTurn(const LinkTurn&) = delete;
    LinkTurn& operator=(const LinkTurn&) = delete;

  private:
    LinkTurns& _turns;
    pappl_job_t* _job;
};

}  // namespace inkless::app
