#pragma once

// The exchange's readers of reference object shapes for the model: PLG polygon files
// and DXF drawings. Each program installs them once at start-up, before it reads a shape.

void InstallShapeFileReaders();
