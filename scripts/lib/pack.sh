# Packs a release zip the same way every time.
#
#   pack_zip ZIP DIR EPOCH FILE...   DIR's FILEs, in this order, into ZIP, every
#                                    entry dated EPOCH (seconds since 1970, UTC)
#
# A zip keeps times in two-second steps and rounds an odd second up, so the
# entries are dated the even second at or before EPOCH: never after the commit.
pack_zip() {
    local zip=$1 dir=$2 epoch=$3
    shift 3
    local even=$(( epoch / 2 * 2 ))
    (
        cd "$dir"
        chmod 644 "$@"
        touch -d "@$even" "$@"
        # Fixed entry order, no extra attributes; zip stores local time, so UTC.
        TZ=UTC zip -q -X -D "$zip" "$@"
    )
}
