# control points of the grid, metres
P1 0 0 0
P2 0.5 0 0 0.005
P3 0 0.3 0
P4 0.5 0.3 0 0.005

P5 0.5 0.3 0
