#pragma once

// Carries out the pending map transfer (RuntimeState's startMapId, startX and startY in half tiles):
// the frame calls it when a transfer is pending and when no map is loaded yet.
void MapScenePerformTransfer();
// Installs it into the frame's hook table.
void MapSceneInstall();
