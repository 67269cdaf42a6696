#!/bin/sh
# Every domain folder and the folders its includes may name: itself and the
# libraries below it. Prints each include that points elsewhere.
status=0
check() {
  folder=$1; shift
  allowed="$folder $*"
  pattern=$(echo "$allowed" | tr ' ' '|')
  if grep -rnE '#include "[a-z_]+/' "src/$folder" | grep -vE "#include \"($pattern)/"; then
    status=1
  fi
}
check sequence
check robot sequence
check storage robot sequence
check link storage robot sequence
check sound storage robot sequence
check motion robot sequence
check desktop link storage robot sequence
check board motion robot sequence
check live motion robot sequence
check devices live motion robot sequence
exit $status
