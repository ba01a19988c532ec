// Loads the overview for a period. Only the newest load may change what is shown, so quick
// period switches show the answer of the last one; a failed load (an answer that is no overview
// record too) keeps the record shown.
import { checkedAnswer } from "../../../account/answers";
import type { AccountClient } from "../../../account/client";
import { type OverviewPeriod, type OverviewRecord, overviewRecordSchema } from "./overviewModel";

export interface OverviewState {
  record: OverviewRecord | null;
  loading: boolean;
  failed: boolean;
}

export function createOverviewLoader(client: AccountClient, onChange: (state: OverviewState) => void) {
  let state: OverviewState = { record: null, loading: false, failed: false };
  let newest = 0;
  const update = (change: Partial<OverviewState>) => {
    state = { ...state, ...change };
    onChange(state);
  };

  return {
    async load(period: OverviewPeriod) {
      newest += 1;
      const sequence = newest;
      update({ loading: true });
      try {
        const path = `/api/v1/overview?period=${encodeURIComponent(period)}`;
        const record = checkedAnswer(path, await client.request(path), overviewRecordSchema);
        if (sequence === newest) update({ record, failed: false });
      } catch (error) {
        if (sequence === newest) {
          console.error("Overview load failed", error);
          update({ failed: true });
        }
      } finally {
        if (sequence === newest) update({ loading: false });
      }
    },
  };
}
