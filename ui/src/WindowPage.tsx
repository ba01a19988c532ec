import { MainPlaceholder } from "./pages/MainPlaceholder";
import { SmallWindowPlaceholder } from "./pages/SmallWindowPlaceholder";
import type { WindowRoute } from "./routes";

export function WindowPage({ route }: { route: WindowRoute }) {
  if (route === "main") return <MainPlaceholder />;
  return <SmallWindowPlaceholder label={route} />;
}
