# The driven launcher test renders three copies of the game at once and the arena load test
# drives 32 TCP clients in real time: never both at the same time.
set_tests_properties(LauncherDriven.HostJoinPlayAndQuit LoadTest.ThirtyTwoTCPClientsStayJoinedAndGetSnapshotsInOrder
  PROPERTIES RESOURCE_LOCK cpu_heavy)
