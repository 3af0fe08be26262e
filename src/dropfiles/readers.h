// One reader per drop-file format; ReadDropFile picks one by bbsType.
#pragma once

namespace quorvix {

struct Run;

void ReadDorinfo(Run& run);     // codes 3, 7, 9
void ReadPcb12(Run& run);       // code 4
void ReadChainTxt(Run& run);    // code 5
void ReadPcb14(Run& run);       // codes 6, 10
void ReadInfoBbs(Run& run);     // code 8
void ReadDoorSys(Run& run);     // code 11
void ReadSfdoorsDat(Run& run);  // code 12
void ReadJumperDat(Run& run);   // code 13
void ReadTribbsSys(Run& run);   // code 14
void ReadDoor32Sys(Run& run);   // code 15

}  // namespace quorvix
