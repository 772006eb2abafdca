# The driven launcher test renders three copies of the game at once and the arena load test
# measures snapshot rates against the clock: never both at the same time.
set_tests_properties(LauncherDriven.HostJoinPlayAndQuit LoadTest.ThirtyTwoTCPClientsKeepSixtySnapshotsASecond
  PROPERTIES RESOURCE_LOCK cpu_heavy)
