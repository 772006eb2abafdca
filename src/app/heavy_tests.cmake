# The driven launcher test renders three copies of the game at once and the arena load test
# drives 32 TCP clients in real time: never both at the same time.
set_tests_properties(LauncherDriven.HostJoinPlayAndQuit LoadTest.ThirtyTwoTCPClientsStayJoinedAndGetSnapshotsInOrder
  PROPERTIES RESOURCE_LOCK cpu_heavy)

# A fresh build has no timings of its own yet, and ctest would start these last, in file order,
# then wait on them alone: the long ones start first (costs in seconds, about as they run). Each
# has a time limit too, in seconds (about three times the longest run seen, on a busy machine and
# under the sanitizers), never below the configuration's own for every test (cmake/Vexal.cmake).
foreach(entry
    LauncherDriven.HostJoinPlayAndQuit:130:400 RemoteJoin.ALostServerEndsThePlayWithExit1:30:180
    MenuEndToEnd.BuyAHullFromTheShipsPageAndQuit:20:120 LauncherDriven.WinwAndWinhSizeTheLauncherAndAJoin:20:120
    MapLimit.TheArenaRefusesAtLoadAMapItsClientsRefuse:15:120
    CPUProfile.WritesAProfileThatPprofReads:13:90 CommandLine.LauncherScreenshotIsRepeatable:12:60
    CommandLine.SinglePlayerScreenshot:11:60 CommandLine.ScreenshotShowsTheOverlaysExactFills:9:60
    CommandLine.ConnectFailures:8:60 LoadTest.ThirtyTwoTCPClientsStayJoinedAndGetSnapshotsInOrder:8:60
    BigMap.TheLargestMapTheLoaderTakesPlaysAlonePerHostAndForAGuest:6:120)
  string(REPLACE ":" ";" fields "${entry}")
  list(GET fields 0 test)
  list(GET fields 1 cost)
  list(GET fields 2 limit)
  if(limit LESS VEXAL_TEST_TIMEOUT)
    set(limit ${VEXAL_TEST_TIMEOUT})
  endif()
  set_tests_properties(${test} PROPERTIES COST ${cost} TIMEOUT ${limit})
endforeach()
