// The test program's operator new counts every allocation and can be made to fail.
#pragma once

namespace testalloc {
long Count();
// After `skip` more allocations, the next `count` throw std::bad_alloc.
void FailNext(int count, unsigned skip = 0);
}  // namespace testalloc
