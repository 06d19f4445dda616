GEO_MAP base map
Kanto coast (made up)
[PROPERTY]
kanto_base.prp
[DATA]
0 3 1 140.0 36.0
0 3.0 0.5 0.5 2
1 2.0 0.5 0.25 1
2 1.0 0.25 0.125 0.5
3 0.5 0.125 0.0625 0.25
0 2
coast_0.bin
bound_0.bin
1 2
coast_1.bin
bound_1.bin
2 2
coast_2.bin
bound_2.bin
3 2
coast_3.bin
bound_3.bin
