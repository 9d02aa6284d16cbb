#!/usr/bin/perl
# Walks an NTX index with XBase::Index: one line per entry, the key, a tab and the record number.
# ntx_walk.pl FILE TYPE [DECIMALS]   (TYPE C or N; numeric keys are printed with DECIMALS places)
use strict;
use warnings;
use XBase::Index;

my ($file, $type, $decimals) = @ARGV;
my $index = XBase::Index->new($file, type => $type) or die XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $recno) = $index->fetch) {
    if ($type eq 'N') {
        printf "%.*f\t%d\n", $decimals || 0, $key, $recno;
    } else {
        print "$key\t$recno\n";
    }
}
