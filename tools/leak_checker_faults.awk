# Reads a ctest LastTest.log and exits 0 only when every failed test passed all its cases and then
# met a fault of the leak checker itself: it stops every thread of the process to scan them, and
# now and then its own tracer faults ("LeakSanitizer has encountered a fatal error") with no
# finding of any kind. A test that failed any other way, or reported a finding, makes it exit 1.
/^[0-9]+\/[0-9]+ Testing: / { name = $3; passed = 0; checker = 0; finding = 0; next }
/^\[  PASSED  \] / { passed = 1 }
/LeakSanitizer has encountered a fatal error/ { checker = 1 }
/ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|detected memory leaks/ { finding = 1 }
/^Test Passed\.$/ { name = ""; next }
/^Test / && name != "" && !/^Test time/ {
  failed++
  if (passed && checker && !finding) retried++
  else print "failed for its own reasons: " name
  name = ""
}
END { exit (failed > 0 && retried == failed) ? 0 : 1 }
