# Tests whose own work is long: pictures decoded and drawn at full size, a thousand tickets, a
# terminal killed at many instants, a printer read at its own slow pace, a backlog over a link
# limited to 200 KB/s, megabytes of operations through the LAN hub, a hundred and fifty pages to a
# peer that reads late. On a busy machine they take several times their usual time; their time-out
# only guards against a hang.
set_tests_properties(
  "TileMapView.HugeTilesAreKeptAtTheSizeDrawn"
  "DishImage.HugePicturesTakeNoMoreThanTheirPlaceOnScreen"
  "TicketKill.EveryCommittedTicketIsQueuedWhateverInstantTheTerminalDies"
  "PrintServiceTest.AThousandJobsQueuedWhileThePrinterIsOffPrintOnceEachInOrder"
  "IoTransport.APrinterThatReadsAPieceAtATimeGetsTheWholeTicketOnce"
  "IoTransport.ATicketIsDeliveredOnlyWhenThePrinterTookEveryByte"
  "ServiceDay.ThreeTerminalsThroughOneDay"
  "LanBacklog.FortyThousandOperationsCrossASlowLinkAndTheHubsOwnArriveMeanwhile"
  "LanSync.HeavyOperationsReachEveryTerminal"
  "HubServerBackPressure.APeerThatNeverReadsItsAnswersHoldsLittleMemoryAndIsServedWhenItReads"
  PROPERTIES TIMEOUT 600)
