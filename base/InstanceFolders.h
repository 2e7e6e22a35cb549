#pragma once
// The working folders of the running instances of the program, below the temporary root.

// Another running instance of the program has its working folder beside this one's.
bool Globals_OtherInstanceRuns();
