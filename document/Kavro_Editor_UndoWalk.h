#pragma once
// Undo and redo: walking the current project's ring of undo records both ways. Every slot is
// applied by swapping: the layer's present state goes into the same slot, so the slot serves the
// opposite command afterwards.
#include <cstdint>

class TKavro_Project;

// Whether a step is there to undo, or to redo.
bool Undo_CanStepBack(const TKavro_Project& Project);
bool Undo_CanStepForward(const TKavro_Project& Project);
// The ring's depth becomes Depth (1..the table's slots): the steps kept are laid out again from
// slot 1 in the order they were taken, so the ring wraps at its new end. When they do not all fit,
// the newest undo steps are kept first, then the redo steps nearest to them; the rest go.
void Undo_SetDepth(TKavro_Project& Project, int32_t Depth);
// The current project's last step undone, or the next one redone: a step of several layers at
// once (one group) goes back or forward whole. Nothing without a current project and its stack.
void Undo_StepBack();
void Undo_StepForward();
