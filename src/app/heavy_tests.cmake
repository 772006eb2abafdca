# The driven launcher test renders three copies of the game at once and the arena load test
# drives 32 TCP clients in real time: never both at the same time.
set_tests_properties(LauncherDriven.HostJoinPlayAndQuit LoadTest.ThirtyTwoTCPClientsStayJoinedAndGetSnapshotsInOrder
  PROPERTIES RESOURCE_LOCK cpu_heavy)

# A fresh build has no timings of its own yet, and ctest would start these last, in file order,
# then wait on them alone: the long ones start first (costs in seconds, about as they run).
foreach(entry
    LauncherDriven.HostJoinPlayAndQuit:130 RemoteJoin.ALostServerEndsThePlayWithExit1:30
    MenuEndToEnd.BuyAHullFromTheShipsPageAndQuit:20 MapLimit.TheArenaRefusesAtLoadAMapItsClientsRefuse:15
    CPUProfile.WritesAProfileThatPprofReads:13 CommandLine.LauncherScreenshotIsRepeatable:12
    CommandLine.SinglePlayerScreenshot:11 CommandLine.ScreenshotShowsTheOverlaysExactFills:9
    CommandLine.ConnectFailures:8 LoadTest.ThirtyTwoTCPClientsStayJoinedAndGetSnapshotsInOrder:8)
  string(REPLACE ":" ";" pair "${entry}")
  list(GET pair 0 test)
  list(GET pair 1 cost)
  set_tests_properties(${test} PROPERTIES COST ${cost})
endforeach()
