# channel table
0001 1 0 ST01 U 6 24 100.0 m/s 1.0 0.7 20 1.0e-6 35.5 139.5 10 0 0 first channel
0002	1 0 ST01 NS 6 24 100.0 mm/s 1.0 0.7 20 1.0e-6
0003 1 0 ST01 EW 6 24 100.0 m/s/s 1.0 0.7 20 1.0e-6
