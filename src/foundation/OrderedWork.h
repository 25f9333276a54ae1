#pragma once
// Independent jobs made on spare cores and used in order on the calling thread: the caller
// uses the result of job 0 as soon as it is made, then job 1, and so on, while a few helper
// threads (and the caller itself, whenever the next result is not ready yet) make the jobs
// ahead of it. Used where one thread must consume results in order (painting) but making
// each is independent work that reads shared state nobody writes meanwhile.
//
// The helpers are made once per process, at the first run that wants them, and wait on a
// condition between runs. One run at a time: a run started while another is going (from
// another thread) makes its jobs itself, in order.

#include <cstddef>
#include <functional>

namespace ordered_work {

// Makes make(i) for every i in [0, n) and calls use(i) on this thread in order of i, each
// after make(i) has returned. make runs on helper threads or on this one; it must be safe to
// run for different i at once. use runs on this thread only. Where make(i) throws, the
// exception is thrown here when i's turn comes, once no helper is still at a job of this run
// (later jobs may have been made, none of them used).
// With `helpers` 0 (or n below 2) everything runs here, in order: make(0), use(0), make(1)...
void Run(std::size_t n, const std::function<void(std::size_t)>& make,
         const std::function<void(std::size_t)>& use, int helpers);

// How many helpers this machine affords a run: the cores beyond the caller's, at most three.
int SpareCores();

// How many jobs helpers have made in this process so far.
std::size_t MadeByHelpers();

}  // namespace ordered_work
