#pragma once

namespace zix {

// Debian's Tesseract spreads each recognition over every core through OpenMP for no gain,
// and OpenMP reads its limit only when the process starts. Call first thing in main():
// when OMP_THREAD_LIMIT is not set, the program starts itself again with it set to 1.
// A limit the user set is kept. The process keeps the name it was launched under
// (its `comm` and argv[0]).
void ensureSingleThreadedRecognition(int argc, char** argv);

}  // namespace zix
