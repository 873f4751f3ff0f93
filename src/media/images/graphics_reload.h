#pragma once

// The two rebuilds of every graphic the running game holds.
//
// ReloadAllGraphics runs after a change of the screen mode (F11 out of true full screen, the return
// to a full-screen window after the focus was lost, system value 138): every image is read from its
// file again and cut anew. RestoreGraphics runs after the kit lost and rebuilt its graphics device:
// the images are re-created into the handles they had, so every copy of a handle stays valid.
//
// Both reload, in this order: the choice and message window images (a message on screen is opened
// again from its text by the next frame), the image cache, the icons, the picture images (with the
// screen captures), the screen buffers of the transitions, and through the next frame the tileset
// graphics and the character sprites.
void ReloadAllGraphics();
void RestoreGraphics();

// The screen buffers and the current transition image belong to the transitions. They put their
// rebuild here; while it is empty there is nothing of theirs to rebuild.
extern void (*graphicsReloadScreenBuffers)();
